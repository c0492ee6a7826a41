// The video-cutting window. GUI thread; the cut itself (a stream copy that
// reads and writes the file once, without decoding) runs on a thread of its
// own that touches nothing but its arguments and its result.
#include "cutvideodialog.h"

#include "store/settingsstore.h"
#include "videocutter.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <thread>

namespace {

qint64 msOf(const QTime &t)
{
    return QTime(0, 0).msecsTo(t);
}

QTime timeOf(qint64 ms)
{
    // A QTime cannot reach a full day, so the value is clamped to 0 through 86399999 ms: a
    // negative value shows as 00:00:00.000, and a length of a day or more shows as 23:59:59.999.
    return QTime(0, 0).addMSecs(int(qBound<qint64>(0, ms, 24LL * 3600 * 1000 - 1)));
}

} // namespace

CutVideoDialog::CutVideoDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("视频剪辑"));
    setObjectName(QStringLiteral("CutVideoDialog"));

    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("edit_file"));
    auto *browseButton = new QPushButton(QStringLiteral("浏览…"), this);
    browseButton->setObjectName(QStringLiteral("btn_browse"));
    connect(browseButton, &QPushButton::clicked, this, &CutVideoDialog::browse);
    // A typed path is read again when editing finishes, so its length resets the range just as a
    // browsed file does.
    connect(m_file, &QLineEdit::editingFinished, this, [this] { setVideo(m_file->text()); });
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browseButton);

    m_start = new QTimeEdit(this);
    m_end = new QTimeEdit(this);
    for (QTimeEdit *edit : {m_start, m_end})
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss.zzz"));
    m_start->setObjectName(QStringLiteral("time_start"));
    m_end->setObjectName(QStringLiteral("time_end"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("视频"), fileRow);
    form->addRow(QStringLiteral("开始"), m_start);
    form->addRow(QStringLiteral("结束"), m_end);

    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("label_result"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_cut = new QPushButton(QStringLiteral("剪辑"), this);
    m_cut->setObjectName(QStringLiteral("btn_cut"));
    m_cut->setDefault(true);
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("btn_close"));
    connect(m_cut, &QPushButton::clicked, this, &CutVideoDialog::cut);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cut);
    buttons->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_result);
    layout->addLayout(buttons);
    // The width is fixed at 480, and the height is only what the rows need.
    resize(480, layout->sizeHint().height());
}

void CutVideoDialog::browse()
{
    // The file dialog opens in the folder stored under rec/recDir.
    const QString folder = readIni(QStringLiteral("rec/recDir"));
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择视频"), folder,
                                                      QStringLiteral("视频 (*.mp4 *.avi *.flv)"));
    if (!path.isEmpty())
        setVideo(path);
}

void CutVideoDialog::setVideo(const QString &path)
{
    m_file->setText(path);
    // videoDurationMs gives -1 for a file it cannot read; the error is then shown and the earlier
    // times stay. Otherwise the message clears and the range becomes the whole video.
    const qint64 length = videoDurationMs(path);
    m_result->setText(length < 0 ? QStringLiteral("无法读取这个视频文件") : QString());
    if (length >= 0)
        setRange(0, length);
}

void CutVideoDialog::setRange(qint64 startMs, qint64 endMs)
{
    m_start->setTime(timeOf(startMs));
    m_end->setTime(timeOf(endMs));
}

QString CutVideoDialog::resultText() const
{
    return m_result->text();
}

// The copy runs on a thread of its own while this loop goes on, so a long
// file keeps the window painted and the tool answering the recorder.
void CutVideoDialog::cut()
{
    const QString file = m_file->text();
    // Both times are read here on the GUI thread, so the worker gets only copies.
    const qint64 startMs = msOf(m_start->time()), endMs = msOf(m_end->time());
    CutResult result;
    QEventLoop loop;
    // The lambda holds references to result and loop, which live until the join below. The quit is
    // queued to the loop's thread, so it takes effect once exec runs, even if cutVideo finishes
    // before exec starts.
    std::thread worker([&] {
        result = cutVideo(file, startMs, endMs);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // With the dialog disabled and user input excluded from the loop, no second cut or edit can
    // start meanwhile; painting and other events are still handled.
    setEnabled(false);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop returns only after the worker has posted quit, so this join waits at most for the
    // thread to end.
    worker.join();
    setEnabled(true);
    if (!result.ok) {
        m_result->setText(result.error);
        return;
    }
    QString text = QStringLiteral("已保存为 %1").arg(QFileInfo(result.outputPath).fileName());
    // The start that was copied is compared with the start that was asked for. If 00:00:10.000 was
    // asked and the key frame lies at 8.2 s, result.startMs is 8200 and the note shows
    // 00:00:08.200.
    if (result.startMs != msOf(m_start->time()))
        text += QStringLiteral("（不重新编码，从 %1 的关键帧开始）")
                    .arg(timeOf(result.startMs).toString(QStringLiteral("HH:mm:ss.zzz")));
    m_result->setText(text);
}
