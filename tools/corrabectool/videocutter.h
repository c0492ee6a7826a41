// Cutting a part out of a recording without re-encoding: the packets from the
// key frame at or before the start up to the end are copied into a new file
// of the same container beside the recording. Any thread; no shared state.
#pragma once

#include <QString>

struct CutResult
{
    bool ok = false;
    QString outputPath; // the new file, when ok
    qint64 startMs = 0; // where the copy really starts (a key frame)
    QString error;      // why not, when not ok (interface text)
};

// The recording's length in milliseconds; -1 when it cannot be read.
qint64 videoDurationMs(const QString &path);

// Copies [startMs, endMs) of input into "<name>_cut<ext>" beside it
// ("_cut_1", "_cut_2", ... when taken). A failed cut leaves no file.
CutResult cutVideo(const QString &input, qint64 startMs, qint64 endMs);
