#!/bin/sh
# Signs an installation package: writes PAYLOAD, its Ed25519 signature (64
# bytes) and a 16-byte trailer ("CRBCSIG1", then the payload's length as a
# little-endian 64-bit number) to OUTPUT, so the signature travels inside the
# one file the web service serves.
#
#   sign-package.sh PRIVATE-KEY.pem PAYLOAD OUTPUT
set -eu
[ $# -eq 3 ] || { echo "usage: $0 PRIVATE-KEY.pem PAYLOAD OUTPUT" >&2; exit 2; }
key=$1 payload=$2 out=$3
sig=$out.sig
trap 'rm -f -- "$sig" "$out.part"' EXIT
openssl pkeyutl -sign -rawin -inkey "$key" -in "$payload" -out "$sig"
[ "$(wc -c <"$sig")" -eq 64 ] || { echo "$0: $key is not an Ed25519 key" >&2; exit 1; }
length=$(wc -c <"$payload")
cat -- "$payload" "$sig" >"$out.part"
printf 'CRBCSIG1' >>"$out.part"
i=0
while [ $i -lt 8 ]; do
    printf "\\$(printf '%03o' $((length % 256)))" >>"$out.part"
    length=$((length / 256))
    i=$((i + 1))
done
chmod 0755 "$out.part"
mv -f -- "$out.part" "$out"
