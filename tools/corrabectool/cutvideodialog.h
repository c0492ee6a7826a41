// The video-cutting window: a recording, a start and an end time; "剪辑"
// writes that part as a new file beside the recording (see videocutter.h) and
// says where, or why it cannot. GUI thread.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class CutVideoDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CutVideoDialog(QWidget *parent = nullptr);

    // Takes a recording as if chosen: the end time becomes its length.
    void setVideo(const QString &path);
    void setRange(qint64 startMs, qint64 endMs);
    // The last result text ("已保存为 ..." or the reason).
    QString resultText() const;

public slots:
    void cut();

private:
    void browse();

    QLineEdit *m_file = nullptr;
    QTimeEdit *m_start = nullptr;
    QTimeEdit *m_end = nullptr;
    QLabel *m_result = nullptr;
    QPushButton *m_cut = nullptr;
};
