#!/bin/sh
# Corrabec installation package: a self-extracting archive (this script, then
# a gzip-compressed tar of the program folder after the marker line, then the
# signature and its 16-byte trailer, which the extraction leaves out).
#
#   <package> -instdir=<folder> -dsc=true|false
#
# Installs the recorder into <folder> (made when missing), adds it to the
# desktop's application menu, puts a launcher on the desktop when -dsc=true,
# installs the recorder's icon into the user's hicolor icon theme, and starts
# the installed recorder once. The folder is one argument, so
# blanks and quotes in it are harmless; it is never run through a shell.
set -eu

instdir=
dsc=true
for arg in "$@"; do
    case $arg in
    -instdir=*) instdir=${arg#-instdir=} ;;
    -dsc=*) dsc=${arg#-dsc=} ;;
    esac
done
if [ -z "$instdir" ]; then
    echo "usage: $0 -instdir=<folder> -dsc=true|false" >&2
    exit 2
fi
case $instdir in
/*) ;;
*) instdir=$PWD/$instdir ;;
esac
case $instdir in
*'
'*)
    echo "$0: the folder name holds a line break" >&2
    exit 2
    ;;
esac

mkdir -p -- "$instdir"
skip=$(awk '/^__CORRABEC_PAYLOAD__$/ { print NR + 1; exit 0 }' "$0")
size=$(wc -c <"$0")
if [ "$(tail -c 16 -- "$0" | head -c 8)" = CRBCSIG1 ]; then
    size=$((size - 80))
fi
payload() { head -c "$size" -- "$0" | tail -n +"$skip"; }
payload | tar -xzf - -C "$instdir" --no-same-owner --exclude=./icons

# The icon goes into the user's icon theme, which the launchers name it from.
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p -- "$data_home"
payload | tar -xzf - -C "$data_home" --no-same-owner ./icons
touch -- "$data_home/icons/hicolor"

# Exec of a desktop entry: the program quoted, with the characters the
# desktop entry rules escape ("\", '"', "`", "$" in quotes, then every "\"
# doubled again for the string rules) and "%" doubled.
quoted=$(printf '%s' "$instdir/Corrabec" | sed -e 's/\\/\\\\\\\\/g' -e 's/"/\\\\"/g' -e 's/`/\\\\`/g' \
    -e 's/\$/\\\\$/g' -e 's/%/%%/g')
entry() {
    printf '[Desktop Entry]\n'
    printf 'Type=Application\n'
    printf 'Version=1.0\n'
    printf 'Name=Corrabec\n'
    printf 'Comment=录制屏幕，可同时录下系统声音和麦克风\n'
    printf 'Exec="%s"\n' "$quoted"
    printf 'Icon=corrabec\n'
    printf 'Terminal=false\n'
    printf 'Categories=AudioVideo;Recorder;\n'
}

mkdir -p -- "$data_home/applications"
entry >"$data_home/applications/corrabec.desktop"

if [ "$dsc" = true ]; then
    desktop=
    if command -v xdg-user-dir >/dev/null 2>&1; then
        desktop=$(xdg-user-dir DESKTOP 2>/dev/null || true)
    fi
    [ -n "$desktop" ] || desktop=$HOME/Desktop
    mkdir -p -- "$desktop"
    entry >"$desktop/Corrabec.desktop"
    chmod 0755 "$desktop/Corrabec.desktop"
fi

# The first normal start, detached from this script.
cd "$instdir"
nohup "$instdir/Corrabec" </dev/null >/dev/null 2>&1 &
exit 0
__CORRABEC_PAYLOAD__
