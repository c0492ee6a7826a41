/*
 * Draws a soft drop shadow for a top-level widget in a separate click-through window and keeps
 * that window in step with the owner. attachTo installs an event filter on the owner, and
 * eventFilter answers its move, resize, state, show, hide and paint events by moving, hiding,
 * showing or rebuilding the shadow. refresh takes the owner's frame size and mask, gets a
 * premultiplied picture from paintShadow and places it by shadowPosition. The status flags
 * Enabled, Shown and OwnerShown, shared by these methods, decide which events act.
 */
#include "windowkit/cwndshadow.h"

#include "xwindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The top-level window that carries the picture.
class ShadowPictureWindow : public QWidget
{
public:
    // Has no parent, so CWndShadow deletes it itself; input transparency and refusing focus and
    // activation let clicks reach what lies below.
    ShadowPictureWindow()
        : QWidget(nullptr,
                  Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus
                      | Qt::NoDropShadowWindowHint)
    {
        setObjectName(QStringLiteral("CWndShadowWindow"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_X11DoNotAcceptFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setPicture(const QImage &picture)
    {
        m_picture = picture;
        update();
    }
    const QImage &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Source mode replaces pixels instead of blending, so the old picture is cleared and the
        // image's own alpha reaches the screen as is.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.drawImage(0, 0, m_picture);
    }

private:
    QImage m_picture;
};

struct Span
{
    int start;
    int end;
    bool isEmpty() const { return start >= end; }
};

// Red is the low byte of colorref. Example: alpha 128 with 0x0000FF gives 0x80800000. Alpha fills
// the top byte, so for one colour a higher alpha always yields a larger number, which the
// comparison in stamp relies on.
quint32 premultipliedPixel(int alpha, quint32 colorref)
{
    const quint32 r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
    const quint32 a = quint32(alpha);
    return (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
}

} // namespace

CWndShadow::CWndShadow() = default;

CWndShadow::~CWndShadow()
{
    if (m_owner)
        m_owner->removeEventFilter(this);
    delete m_shadowWindow.data();
}

bool CWndShadow::registerWindowClass()
{
    if (isX11Platform())
        return compositingManagerRunning();
    return true;
}

void CWndShadow::attachTo(QWidget *owner)
{
    // Attaches only once, and not at all when translucent windows cannot be shown.
    if (!owner || m_owner || !registerWindowClass())
        return;
    m_owner = owner;
    auto *window = new ShadowPictureWindow;
    m_shadowWindow = window;
    connect(owner, &QObject::destroyed, this, [this] {
        delete m_shadowWindow.data();
        m_status &= ~(Shown | OwnerShown);
    });

    // A hidden owner gets its picture at its first Show; a minimised or maximised one counts as
    // shown but gets no shadow until it is restored.
    if (!owner->isVisible()) {
        m_status = Enabled;
    } else if (owner->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) {
        m_status = Enabled | OwnerShown;
    } else {
        m_status = Enabled | Shown | OwnerShown;
        showShadowWindow();
        refresh();
    }
    owner->installEventFilter(this);
}

void CWndShadow::repaintIfShown()
{
    if (m_status & Shown)
        refresh();
}

// Each setter stores its value and rebuilds at once only while the shadow is shown; otherwise the
// next refresh picks the value up.
bool CWndShadow::setShadowSize(qint8 size)
{
    m_params.size = size;
    repaintIfShown();
    return true;
}

bool CWndShadow::setShadowSharpness(quint8 sharpness)
{
    m_params.sharpness = sharpness;
    repaintIfShown();
    return true;
}

bool CWndShadow::setShadowDarkness(unsigned darkness)
{
    if (darkness > 255)
        return false;
    m_params.darkness = quint8(darkness);
    repaintIfShown();
    return true;
}

bool CWndShadow::setShadowOffset(int x, int y)
{
    if (x < -20 || x > 20 || y < -20 || y > 20)
        return false;
    m_params.offsetX = qint8(x);
    m_params.offsetY = qint8(y);
    repaintIfShown();
    return true;
}

bool CWndShadow::setShadowColor(quint32 colorref)
{
    m_params.color = colorref;
    repaintIfShown();
    return true;
}

QPoint CWndShadow::shadowPosition() const
{
    // The picture exceeds the frame by size on each side, so its corner sits size pixels up and
    // left of the frame, then moves by the offset; size 0 with offset (5, 5) gives the frame
    // corner plus (5, 5).
    const QPoint topLeft = m_owner->frameGeometry().topLeft();
    return topLeft + QPoint(m_params.offsetX - m_params.size, m_params.offsetY - m_params.size);
}

void CWndShadow::showShadowWindow()
{
    if (!m_shadowWindow)
        return;
    // Transient for the owner, so window managers keep it with the owner.
    m_shadowWindow->winId();
    // The winId() call above creates the native window, so both handles exist before the first
    // show.
    if (m_owner->windowHandle() && m_shadowWindow->windowHandle())
        m_shadowWindow->windowHandle()->setTransientParent(m_owner->windowHandle());
    m_shadowWindow->show();
}

void CWndShadow::hideShadowWindow()
{
    if (m_shadowWindow)
        m_shadowWindow->hide();
}

void CWndShadow::refresh()
{
    if (!m_owner || !m_shadowWindow)
        return;
    const QSize ownerSize = m_owner->frameGeometry().size();
    const QRegion outline = m_owner->mask().isEmpty() ? QRegion(QRect(QPoint(0, 0), ownerSize)) : m_owner->mask();
    const QImage picture = paintShadow(m_params, outline, ownerSize);
    auto *window = static_cast<ShadowPictureWindow *>(m_shadowWindow.data());
    if (picture.isNull()) {
        // Nothing sensible to show: an empty or oversized picture.
        window->setPicture(QImage());
        window->resize(1, 1);
        return;
    }
    window->setPicture(picture);
    window->setGeometry(QRect(shadowPosition(), picture.size()));
}

QImage CWndShadow::paintShadow(const Params &p, const QRegion &ownerOutline, const QSize &ownerSize)
{
    // Layers the picture: the outline as one span per row, eroded so that fade and spread end s
    // pixels beyond the outline, a round fading kernel stamped along the eroded edge, then a solid
    // core inside the eroded spans with the owner's own columns cleared.
    const int W = ownerSize.width(), H = ownerSize.height();
    const int s = p.size, h = p.sharpness, d = p.darkness, ox = p.offsetX, oy = p.offsetY;
    if (W <= 0 || H <= 0 || W > MaxPictureSide || H > MaxPictureSide)
        return QImage();
    const int Wp = W + 2 * s, Hp = H + 2 * s;
    if (Wp <= 0 || Hp <= 0 || Wp > MaxPictureSide || Hp > MaxPictureSide)
        return QImage();

    const Span emptySpan{W, 0};

    // 1. The owner's outline as one span per row (first to last inside column).
    std::vector<Span> O(size_t(H), emptySpan);
    for (const QRect &rect : ownerOutline) {
        const QRect r = rect.intersected(QRect(0, 0, W, H));
        for (int y = r.top(); y <= r.bottom(); ++y) {
            Span &span = O[size_t(y)];
            if (span.isEmpty()) {
                // Several rectangles in one row merge into their outer bounds, so gaps inside a
                // row count as filled.
                span = {r.left(), r.right() + 1};
            } else {
                span.start = std::min(span.start, r.left());
                span.end = std::max(span.end, r.right() + 1);
            }
        }
    }

    // 2. Working spans, shifted into picture columns.
    const int N = std::max(H, H + 2 * s);
    // The empty rows at both ends let erosion and the neighbour lookups read one row past the
    // shape.
    std::vector<Span> A(size_t(N) + 2, emptySpan);
    for (int y = 0; y < H; ++y) {
        const Span &o = O[size_t(y)];
        A[size_t(y + 1 + std::max(s, 0))] = o.isEmpty() ? emptySpan : Span{o.start + s, o.end + s};
    }

    // 3. Erosion by the part of the fade that lies inside the outline.
    // B's first and last rows stay empty; the rest is written on every pass.
    std::vector<Span> B(A.size(), emptySpan);
    // Each pass intersects a row with its two neighbours and trims one column per side, an erosion
    // by a 3x3 square, run h - s times (none when s >= h). Example: a 200x100 rectangle with s 0
    // and h 5 ends as rows 5 to 94, columns 5 to 194, which a radius-5 stamp grows back to the
    // full rectangle.
    for (int pass = 0; pass < h - s; ++pass) {
        for (int j = 1; j <= N; ++j) {
            const Span &a = A[size_t(j - 1)], &b = A[size_t(j)], &c = A[size_t(j + 1)];
            B[size_t(j)] = {std::max({a.start, b.start, c.start}) + 1, std::min({a.end, b.end, c.end}) - 1};
        }
        A.swap(B);
    }

    // 4. Span of picture row r.
    const int rowShift = 1 + std::max(-s, 0);
    // Picture row r shows owner row r - s; rowShift fits that to A's indices for either sign of s.
    auto S = [&](int r) -> const Span & { return A[size_t(r + rowShift)]; };

    // 5. Kernel: solid inside C, fading linearly to the rim at K.
    const int K = std::max(s, h);
    // The fade is always h wide, since K - C = h. Example: d 150, h 3, s 0 gives K 3 and C 0, so
    // alpha is 150 at the centre, 150 * (1 - 2/4) = 75 at distance 2 and 37 at the rim.
    const int C = s > h ? s - h : 0;
    const int side = 2 * K + 1;
    std::vector<quint32> kernel(size_t(side) * size_t(side), 0);
    for (int dy = -K; dy <= K; ++dy) {
        for (int dx = -K; dx <= K; ++dx) {
            const double rho = std::sqrt(double(dx * dx + dy * dy));
            int alpha = 0;
            if (rho < C)
                alpha = d;
            else if (rho <= K)
                alpha = int(d * (1.0 - (rho - C) / (h + 1)));
            else
                continue;
            kernel[size_t((dy + K) * side + dx + K)] = premultipliedPixel(alpha, p.color);
        }
    }

    QImage picture(Wp, Hp, QImage::Format_ARGB32_Premultiplied);
    picture.fill(0);
    auto row = [&](int r) { return reinterpret_cast<quint32 *>(picture.scanLine(r)); };
    auto fill = [&](int r, int from, int to, quint32 value) {
        from = std::max(from, 0);
        to = std::min(to, Wp);
        quint32 *line = row(r);
        for (int x = from; x < to; ++x)
            line[x] = value;
    };
    // Centres the kernel on (x, r) and keeps the larger value per pixel, which is the more opaque
    // one, so overlapping stamps never exceed darkness d.
    auto stamp = [&](int r, int x) {
        for (int dy = -K; dy <= K; ++dy) {
            const int rr = r + dy;
            if (rr < 0 || rr >= Hp)
                continue;
            quint32 *line = row(rr);
            const quint32 *k = &kernel[size_t((dy + K) * side)];
            for (int dx = -K; dx <= K; ++dx) {
                const int cc = x + dx;
                if (cc >= 0 && cc < Wp && k[dx + K] > line[cc])
                    line[cc] = k[dx + K];
            }
        }
    };

    // 6. Soft edge along the eroded outline.
    for (int r = K; r < Hp - K; ++r) {
        const Span &cur = S(r), &above = S(r - 1), &below = S(r + 1);
        if (cur.isEmpty())
            continue;
        // Only edge pixels are stamped, those not covered by both neighbour rows on either side;
        // the interior is left to the solid core. An empty neighbour (start W, end 0) makes the
        // whole row an edge, which covers the shape's top and bottom rows.
        const int leftLimit = std::min(std::max(above.start, below.start) + 1, cur.end);
        int x = cur.start;
        for (; x < leftLimit; ++x)
            stamp(r, x);
        x = std::max(x, std::min(above.end, below.end) - 1);
        for (; x < cur.end; ++x)
            stamp(r, x);
    }

    // 7. Solid core, with the owner's own area cut out.
    const quint32 Q = premultipliedPixel(d, p.color);
    // Rows cover the eroded shape and also every row where the owner lies, so fade stamped under
    // the owner is cleared too. Example: H 100, s 0, h 5, oy 5 gives rows 0 to 94.
    const int rFirst = std::min(K, std::max(s - oy, 0));
    const int rLast = std::max(Hp - K, std::min(H + s - oy, H + 2 * s));
    for (int r = rFirst; r < rLast; ++r) {
        const Span &span = S(r);
        const int y = r - s + oy;
        if (y < 0 || y >= H) {
            fill(r, span.start, span.end, Q);
            continue;
        }
        // u and v are the owner's columns in picture coordinates: the span is painted left of u,
        // cleared from u to v and painted again from v on. An empty owner row gives u above v, so
        // nothing is cleared.
        const int u = O[size_t(y)].start + s - ox;
        const int v = O[size_t(y)].end + s - ox;
        fill(r, span.start, std::min(u, span.end), Q);
        fill(r, std::max(u, 0), std::min(v, Wp), 0);
        fill(r, std::max(v, span.start), span.end, Q);
    }
    return picture;
}

bool CWndShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_owner || !m_shadowWindow)
        return QObject::eventFilter(watched, event);
    const bool enabled = m_status & Enabled;
    auto minimisedOrMaximised = [this] { return m_owner->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized); };
    // A size change of a restored owner: repaint now when it shrank, at its
    // next paint when it grew (the new area is painted then).
    auto ownerSized = [this](const QSize &newSize) {
        if (newSize.width() > m_lastSize.width() || newSize.height() > m_lastSize.height())
            m_redrawPending = true;
        else
            refresh();
        if (!(m_status & Shown)) {
            showShadowWindow();
            m_status |= Shown;
        }
    };

    switch (event->type()) {
    case QEvent::Move:
        if ((m_status & Shown) && m_shadowWindow->isVisible())
            m_shadowWindow->move(shadowPosition());
        break;
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        if (!enabled)
            break;
        // A minimised or maximised owner hides the shadow; restoring shows it again through
        // ownerSized.
        if (minimisedOrMaximised()) {
            hideShadowWindow();
            m_status &= ~Shown;
        } else if (m_status & OwnerShown) {
            ownerSized(m_owner->frameGeometry().size());
        }
        m_lastSize = m_owner->frameGeometry().size();
        break;
    case QEvent::Paint:
        if (m_redrawPending) {
            refresh();
            m_redrawPending = false;
        }
        break;
    case QEvent::Hide:
        if (!enabled)
            break;
        hideShadowWindow();
        m_status &= ~(Shown | OwnerShown);
        break;
    case QEvent::Show:
        // OwnerShown makes repeated Show events do nothing until a Hide clears it.
        if (!enabled || (m_status & OwnerShown))
            break;
        refresh();
        // Built now and once more at the owner's next Paint event.
        m_redrawPending = true;
        if (!minimisedOrMaximised()) {
            showShadowWindow();
            m_status |= Shown;
        }
        m_status |= OwnerShown;
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
