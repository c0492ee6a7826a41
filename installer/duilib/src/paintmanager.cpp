// The paint manager: the process-wide skin source (a ZIP archive in memory,
// read through libzip, or plain files) and DPI, and per window its scale,
// fonts, image and descriptor caches, control lookup and notifiers.
// UI thread only.
#include "DuiLib.h"

#include "dpimath.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <zip.h>

namespace DuiLib {

namespace {

// Process-wide state shared by every manager: the skin folder, the open archive, the DPI with its
// scale factor, and the descriptor hook. It is reached only through process().
struct Process
{
    // Folder below which relative names are tried when the archive lacks them. Empty means names
    // are only tried as given.
    QString resourcePath;
    // Open skin archive, owned here. SetResourceZip sets it and ClearResourceZip releases it; null
    // means resources come from files only.
    zip_t *archive = nullptr;
    int dpi = 96;
    // The DPI as a factor of 96, kept in step with dpi by SetGlobalDPI.
    double uiScale = 1.0;
    CPaintManagerUI::DrawInfoHook drawInfoHook;
};

// A function-local static, so the state exists before any caller needs it, whatever the order of
// static initialisation.
Process &process()
{
    static Process p;
    return p;
}

// Backslashes become slashes, so skins that write Windows-style names still find archive entries
// and files: "images\\a.png" becomes "images/a.png".
QString skinPath(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return n;
}

// Absent lets LoadResource fall back to files. Refused means the entry exists but cannot be used,
// and the lookup ends there.
enum class EntryRead { Read, Absent, Refused };

EntryRead readZipEntry(zip_t *archive, const QString &name, QByteArray &bytes)
{
    const QByteArray utf8 = skinPath(name).toUtf8();
    // The lookup ignores case, so "Btn.PNG" finds "btn.png". A negative index means there is no
    // such entry.
    const zip_int64_t index = zip_name_locate(archive, utf8.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (index < 0)
        return EntryRead::Absent;
    zip_stat_t st;
    zip_stat_init(&st);
    // Without a known size the read cannot be bounded, so such an entry is refused.
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return EntryRead::Refused;
    // The size stays 64-bit until it is known to fit the bound.
    const zip_uint64_t size = st.size;
    if (size > zip_uint64_t(CPaintManagerUI::kMaxResourceSize))
        return EntryRead::Refused;
    zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file)
        return EntryRead::Refused;
    // int(size) is exact here because the size has already passed the kMaxResourceSize bound.
    QByteArray data(int(size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file, data.data(), size);
    // A damaged entry fails its CRC check at the end of the read or at close.
    const bool closed = zip_fclose(file) == 0;
    // A short read fails just as a failed close does. bytes is left untouched unless every step
    // succeeded.
    const bool ok = got == zip_int64_t(size) && closed;
    if (!ok)
        return EntryRead::Refused;
    bytes = data;
    return EntryRead::Read;
}

// The Windows UI face the skins name is drawn with an installed CJK face.
void installFontSubstitutes()
{
    // Qt's substitutions are process-wide, so they are installed once, by the first manager built.
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList substitutes = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                     QStringLiteral("Noto Sans SC"), QStringLiteral("Droid Sans Fallback")};
    // Each of the three names the skins may use gets the same fallback list, which is tried in
    // order when the named face is not installed.
    for (const char *face : {"微软雅黑", "Microsoft YaHei", "Microsoft YaHei UI"})
        QFont::insertSubstitutions(QString::fromUtf8(face), substitutes);
}

} // namespace

// ---------------------------------------------------------------- process-wide

void CPaintManagerUI::SetResourcePath(const QString &folder)
{
    process().resourcePath = folder;
}

QString CPaintManagerUI::GetResourcePath()
{
    return process().resourcePath;
}

// Any previous archive is closed first, so a failed call leaves no archive and resources come from
// files. libzip reads the caller's buffer in place, without copying or freeing it, so data must
// stay valid until ClearResourceZip or the next SetResourceZip. A null or zero-sized buffer fails
// with "empty archive".
bool CPaintManagerUI::SetResourceZip(const void *data, size_t size, QString *error)
{
    ClearResourceZip();
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *source = data && size ? zip_source_buffer_create(data, size, 0, &err) : nullptr;
    // ZIP_CHECKCONS makes libzip check the archive's directory when it opens, so a damaged archive
    // fails here rather than on a later read.
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &err) : nullptr;
    if (!archive) {
        if (error)
            *error = data && size ? QString::fromUtf8(zip_error_strerror(&err)) : QStringLiteral("empty archive");
        // When opening fails the source still belongs to the caller, so it is freed here.
        if (source)
            zip_source_free(source);
        zip_error_fini(&err);
        return false;
    }
    zip_error_fini(&err);
    process().archive = archive;
    return true;
}

void CPaintManagerUI::ClearResourceZip()
{
    if (process().archive) {
        // zip_discard closes without writing anything back; the archive was opened read-only.
        zip_discard(process().archive);
        process().archive = nullptr;
    }
}

// Lookup order is the archive, then the name below the resource folder, then the name as given.
// The result is false for an empty name, an oversized or damaged entry, or when no readable file
// exists; bytes only means something on true.
bool CPaintManagerUI::LoadResource(const QString &name, QByteArray &bytes)
{
    if (name.isEmpty())
        return false;
    if (process().archive) {
        // An entry that is there but too large or damaged is not looked for elsewhere.
        const EntryRead read = readZipEntry(process().archive, name, bytes);
        if (read != EntryRead::Absent)
            return read == EntryRead::Read;
    }
    // Not in the archive: a file below the resource folder, or a plain path.
    const QString path = skinPath(name);
    QStringList candidates;
    // Only relative names are joined to the folder; an absolute path is tried as it is.
    if (!process().resourcePath.isEmpty() && QFileInfo(path).isRelative())
        candidates << process().resourcePath + QLatin1Char('/') + path;
    candidates << path;
    for (const QString &candidate : candidates) {
        QFile file(candidate);
        // The first candidate that is an openable file decides the result. A file there that is
        // too large does not fall through to the next candidate.
        if (QFileInfo(candidate).isFile() && file.open(QIODevice::ReadOnly)) {
            if (file.size() > kMaxResourceSize)
                return false;
            // Reading one byte past the limit catches a file that grew after the size check, and
            // the test below then fails it.
            bytes = file.read(kMaxResourceSize + 1);
            return bytes.size() <= kMaxResourceSize;
        }
    }
    return false;
}

// The resource type argument is unused. The result is null when the bytes are missing or Qt cannot
// decode them.
std::shared_ptr<TImageInfo> CPaintManagerUI::LoadImage(const QString &name, const QString &, quint32 mask)
{
    QByteArray bytes;
    if (!LoadResource(name, bytes))
        return nullptr;
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return nullptr;
    auto info = std::make_shared<TImageInfo>();
    // bAlpha records whether the decoded image had alpha, taken before the conversion to
    // premultiplied ARGB.
    info->bAlpha = image.hasAlphaChannel();
    info->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (mask) {
        // The mask colour becomes transparent.
        const QRgb key = mask & 0xFFFFFF;
        // Only the low 24 bits are compared, on both the mask and each pixel, so the mask's alpha
        // byte plays no part. A matching pixel is cleared to fully transparent.
        for (int y = 0; y < info->image.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(info->image.scanLine(y));
            for (int x = 0; x < info->image.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
        // After masking the image may hold transparent pixels, so it is flagged as having alpha
        // whatever the source was.
        info->bAlpha = true;
    }
    return info;
}

void CPaintManagerUI::SetGlobalDPI(int dpi)
{
    process().dpi = dpi;
    // uiScale is the percentage divided by 100: 144 DPI gives mulDiv(144, 100, 96) = 150 and a
    // factor of 1.5. Managers built before the call keep the scale they read when they were
    // constructed.
    process().uiScale = mulDiv(dpi, 100, 96) / 100.0;
}

int CPaintManagerUI::GetGlobalDPI()
{
    return process().dpi;
}

double CPaintManagerUI::GetUIScale()
{
    return process().uiScale;
}

void CPaintManagerUI::SetDrawInfoHook(DrawInfoHook hook)
{
    process().drawInfoHook = std::move(hook);
}

// ---------------------------------------------------------------- per window

CPaintManagerUI::CPaintManagerUI()
{
    // Fonts are built from face names, so the substitutes must be in place before the first font
    // is made.
    installFontSubstitutes();
    // The scale percentage is read from the process DPI once, here. Every Scale* method and every
    // parsed descriptor uses it; at 96 DPI it is 100.
    m_scale = mulDiv(process().dpi, 100, 96);
    // This stays the default font until AddFont marks another one as default.
    m_defaultFont.face = QStringLiteral("微软雅黑");
    m_defaultFont.size = 12;
}

CPaintManagerUI::~CPaintManagerUI()
{
    // The controls may outlive the manager by a turn of the event loop (their
    // window is deleted later); they must not reach back into it.
    if (m_root) {
        // The root loses both its manager and its parent. Each descendant keeps its parent but
        // loses the manager.
        m_root->SetManager(nullptr, nullptr);
        for (CControlUI *c : m_root->findChildren<CControlUI *>())
            c->SetManager(nullptr, c->GetParent());
    }
}

void CPaintManagerUI::Init(CWindowWnd *window)
{
    // Until Create has made the window, GetPaintWindow returns null and the calls that use the
    // window do nothing.
    m_window = window;
}

QWidget *CPaintManagerUI::GetPaintWindow() const
{
    return m_window ? m_window->GetHWND() : nullptr;
}

int CPaintManagerUI::ScaleValue(int value) const
{
    return mulDiv(value, m_scale, 100);
}

QRect CPaintManagerUI::ScaleRect(const QRect &rc) const
{
    // Edges are scaled instead of width and height, so two rectangles that share an edge at 100 %
    // still share it after scaling.
    const int l = ScaleValue(rc.x()), t = ScaleValue(rc.y());
    const int r = ScaleValue(rc.x() + rc.width()), b = ScaleValue(rc.y() + rc.height());
    return QRect(l, t, r - l, b - t);
}

QMargins CPaintManagerUI::ScaleMargins(const QMargins &m) const
{
    return QMargins(ScaleValue(m.left()), ScaleValue(m.top()), ScaleValue(m.right()), ScaleValue(m.bottom()));
}

QSize CPaintManagerUI::ScaleSize(const QSize &s) const
{
    return QSize(ScaleValue(s.width()), ScaleValue(s.height()));
}

void CPaintManagerUI::SetLayered(bool layered)
{
    m_layered = layered;
    if (QWidget *w = GetPaintWindow())
        w->setAttribute(Qt::WA_TranslucentBackground, layered);
}

// A second call with the same id replaces the first. isDefault also makes this font the fallback
// for unknown ids.
void CPaintManagerUI::AddFont(int id, const QString &face, int size, bool bold, bool underline, bool italic,
                              bool isDefault)
{
    Font f{face, size, bold, underline, italic};
    m_fonts[id] = f;
    if (isDefault)
        m_defaultFont = f;
}

QFont CPaintManagerUI::makeFont(const Font &f) const
{
    QFont font(f.face);
    // Skin font sizes are character heights in pixels.
    font.setPixelSize(std::max(1, ScaleValue(f.size)));
    font.setBold(f.bold);
    font.setUnderline(f.underline);
    font.setItalic(f.italic);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont CPaintManagerUI::GetFont(int id) const
{
    auto it = m_fonts.find(id);
    // Unknown ids fall back to the default font.
    return makeFont(it == m_fonts.end() ? m_defaultFont : it->second);
}

QFont CPaintManagerUI::GetDefaultFont() const
{
    return makeFont(m_defaultFont);
}

// Images are cached per name and mask. The key lowercases the name and unifies slashes, so
// "Img\\A.png" and "img/a.png" with mask 0 share the key "img/a.png|0". A failed load is cached as
// an empty pointer too, so later calls return null without loading again. The cache keeps
// ownership of the returned image.
const TImageInfo *CPaintManagerUI::GetImageEx(const QString &name, const QString &type, quint32 mask)
{
    const QString key = skinPath(name).toLower() + QLatin1Char('|') + QString::number(mask);
    auto it = m_images.find(key);
    if (it == m_images.end())
        it = m_images.emplace(key, LoadImage(name, type, mask)).first;
    return it->second.get();
}

namespace {

// Reads one value starting at pos and leaves pos just after it: "'a b.png' x" yields "a b.png",
// with pos past the closing quote. A quote that is never closed takes the rest of the string.
QString takeValue(const QString &s, int &pos)
{
    // value: 'quoted, with blanks' or up to the next blank
    if (pos < s.size() && (s.at(pos) == QLatin1Char('\'') || s.at(pos) == QLatin1Char('"'))) {
        const QChar quote = s.at(pos++);
        const int end = s.indexOf(quote, pos);
        const QString v = s.mid(pos, end < 0 ? -1 : end - pos);
        pos = end < 0 ? s.size() : end + 1;
        return v;
    }
    int end = pos;
    while (end < s.size() && !s.at(end).isSpace())
        ++end;
    const QString v = s.mid(pos, end - pos);
    pos = end;
    return v;
}

// Splits "l,t,r,b" into numbers. Parts that are not numbers become 0, and the list is padded with
// zeros to at least four, so callers may index 0 to 3: "1,2" gives 1,2,0,0.
QVector<int> ints(const QString &v)
{
    QVector<int> out;
    for (const QString &part : v.split(QLatin1Char(',')))
        out << part.trimmed().toInt();
    while (out.size() < 4)
        out << 0;
    return out;
}

bool isTrue(const QString &v)
{
    // Only "true", in any case, counts as true; any other text, empty included, is false.
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

// A descriptor is parsed once and cached under the exact string given, untrimmed, so "a.png" and "
// a.png" are parsed separately. Text with no "=" is an image name. Otherwise it is key=value
// pairs: keys ignore case, unknown keys are skipped, and a later key overwrites an earlier one.
// Geometry is scaled while parsing, so cached values are already in window pixels.
const TDrawInfo &CPaintManagerUI::GetDrawInfo(const QString &descriptor)
{
    auto it = m_drawInfos.find(descriptor);
    if (it != m_drawInfos.end())
        return it->second;
    TDrawInfo info;
    info.sDrawString = descriptor;
    const QString s = descriptor.trimmed();
    if (!s.contains(QLatin1Char('='))) {
        info.sImageName = s;
    } else {
        int pos = 0;
        while (pos < s.size()) {
            while (pos < s.size() && s.at(pos).isSpace())
                ++pos;
            const int eq = s.indexOf(QLatin1Char('='), pos);
            // Trailing text with no further "=" ends the parse.
            if (eq < 0)
                break;
            const QString key = s.mid(pos, eq - pos).trimmed().toLower();
            pos = eq + 1;
            const QString value = takeValue(s, pos);
            if (key == QLatin1String("file") || key == QLatin1String("res")) {
                info.sImageName = value;
            } else if (key == QLatin1String("restype")) {
                info.sResType = value;
            } else if (key == QLatin1String("dest") || key == QLatin1String("source")) {
                // dest and source are written as l,t,r,b and become a rectangle r-l wide:
                // "10,20,50,40" gives x 10, y 20, 40 by 20, which is then scaled.
                const QVector<int> v = ints(value);
                (key == QLatin1String("dest") ? info.rcDest : info.rcSource) =
                    ScaleRect(QRect(v[0], v[1], v[2] - v[0], v[3] - v[1]));
            } else if (key == QLatin1String("corner")) {
                const QVector<int> v = ints(value);
                info.rcCorner = ScaleMargins(QMargins(v[0], v[1], v[2], v[3]));
            } else if (key == QLatin1String("mask")) {
                QString m = value;
                m.remove(QLatin1Char('#'));
                // "#FF00FF" and "0xFF00FF" both parse as hex FF00FF; text that is not hex gives 0.
                info.dwMask = m.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? m.mid(2).toUInt(nullptr, 16)
                                                                                     : m.toUInt(nullptr, 16);
            } else if (key == QLatin1String("fade")) {
                // Out-of-range fades are clamped, so "300" becomes 255 and "-5" becomes 0.
                info.uFade = std::clamp(value.toInt(), 0, 255);
            } else if (key == QLatin1String("hole")) {
                info.bHole = isTrue(value);
            } else if (key == QLatin1String("xtiled")) {
                info.bTiledX = isTrue(value);
            } else if (key == QLatin1String("ytiled")) {
                info.bTiledY = isTrue(value);
            }
        }
    }
    // The hook sees only descriptors that name an image, and only when the window is not at 100 %.
    // It runs before caching, so once per descriptor, and it may change the parsed info.
    if (m_scale != 100 && process().drawInfoHook && !info.sImageName.isEmpty())
        process().drawInfoHook(*this, info);
    return m_drawInfos.emplace(descriptor, info).first->second;
}

void CPaintManagerUI::AttachDialog(CControlUI *root)
{
    // The root is kept even without a window; it is parented and sized only once the window
    // exists.
    m_root = root;
    if (QWidget *w = GetPaintWindow()) {
        root->setParent(w);
        root->setGeometry(w->rect());
        root->show();
    }
}

CControlUI *CPaintManagerUI::FindControl(const QString &name) const
{
    if (!m_root || name.isEmpty())
        return nullptr;
    if (m_root->GetName() == name)
        return m_root;
    // A name can match controls in a nested window that has its own manager. Only a control of
    // this manager is returned, the first one found.
    for (CControlUI *c : m_root->findChildren<CControlUI *>(name))
        if (c->GetManager() == this)
            return c;
    return nullptr;
}

void CPaintManagerUI::AddNotifier(INotifyUI *notifier)
{
    // Adding the same notifier twice keeps a single entry, so it is told once per message.
    if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) == m_notifiers.end())
        m_notifiers.push_back(notifier);
}

void CPaintManagerUI::RemoveNotifier(INotifyUI *notifier)
{
    m_notifiers.erase(std::remove(m_notifiers.begin(), m_notifiers.end(), notifier), m_notifiers.end());
}

void CPaintManagerUI::SendNotify(CControlUI *control, const QString &type, quintptr wParam, qintptr lParam)
{
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg);
}

void CPaintManagerUI::SendNotify(TNotifyUI &msg)
{
    // The virtual window name is taken from the sender, so NotifyPump can route by it.
    if (msg.pSender)
        msg.sVirtualWnd = msg.pSender->GetVirtualWnd();
    // A handler may close the window; work on a copy of the list.
    const std::vector<INotifyUI *> notifiers = m_notifiers;
    // A RemoveNotifier call during a handler changes only the member list. This loop still runs
    // over the notifiers present when the message was sent.
    for (INotifyUI *n : notifiers)
        n->Notify(msg);
}

void CPaintManagerUI::Invalidate()
{
    // Both the window and the root are asked to repaint. Qt queues each update instead of drawing
    // at once.
    if (QWidget *w = GetPaintWindow())
        w->update();
    if (m_root)
        m_root->update();
}

// ---------------------------------------------------------------- notify pump

bool CNotifyPump::AddVirtualWnd(const QString &name, CNotifyPump *pump)
{
    // Names are stored lowercased, so lookups ignore case. A name already taken keeps its first
    // pump, and the call returns false.
    return m_virtualWnds.emplace(name.toLower(), pump).second;
}

bool CNotifyPump::RemoveVirtualWnd(const QString &name)
{
    return m_virtualWnds.erase(name.toLower()) > 0;
}

void CNotifyPump::BindNotify(const QString &type, Handler handler, const QString &controlName)
{
    // Entries are only ever appended, and LoopDispatch reads them newest first. An empty
    // controlName matches any sender.
    m_entries.push_back({type, controlName, std::move(handler)});
}

// Only the first matching entry runs, searching from the newest, and the result says whether any
// matched. A named entry needs a sender with that name, so a message with no sender reaches only
// unnamed entries.
bool CNotifyPump::LoopDispatch(TNotifyUI &msg)
{
    // Later entries (a derived class's) take precedence over earlier ones.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->type != msg.sType)
            continue;
        if (!it->control.isEmpty() && (!msg.pSender || msg.pSender->GetName() != it->control))
            continue;
        it->handler(msg);
        return true;
    }
    return false;
}

void CNotifyPump::NotifyPump(TNotifyUI &msg)
{
    // A message tagged with a virtual window goes first to the pump registered for it. If no pump
    // is registered, or it has no matching entry, this pump's own entries handle the message.
    if (!msg.sVirtualWnd.isEmpty()) {
        auto it = m_virtualWnds.find(msg.sVirtualWnd.toLower());
        if (it != m_virtualWnds.end() && it->second->LoopDispatch(msg))
            return;
    }
    LoopDispatch(msg);
}

} // namespace DuiLib
