// The container writers (fragmented MP4, AVI with OpenDML indexes, FLV) fed
// with real x264 and AAC packets, the files read back with ffprobe, decoded
// with ffmpeg and measured with MediaInfo. Runs with a small tmpfs of its own
// (CORRABEC_SMALL_FS) for the full-disk cases.
#include "mux/avimuxer.h"
#include "mux/h264util.h"
#include "mux/muxer.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <utility>

#include <x264.h>

using namespace scnlib;

namespace {

struct Packet
{
    std::vector<uint8_t> data;
    int64_t pts = 0, dts = 0;
    bool key = false;
};

struct VideoStream
{
    MuxVideoTrack track;
    std::vector<Packet> packets;
};

constexpr int kFrames = 90;           // 3 s at 30 fps
constexpr int kAudioFrames = 141;     // 3.008 s at 48 kHz, the first one priming
constexpr int kPrimingSamples = 1024; // ffmpeg's AAC encoder

// Real H.264 from x264: a moving pattern, a key frame every second. With
// B-frames the parameter sets are also repeated in every key frame, as the
// engine's encoder sends them.
VideoStream encodeVideo(int bframes)
{
    VideoStream s;
    x264_param_t p;
    x264_param_default_preset(&p, "veryfast", nullptr);
    p.i_log_level = X264_LOG_NONE;
    p.i_width = 320;
    p.i_height = 240;
    p.i_csp = X264_CSP_I420;
    p.i_fps_num = 30;
    p.i_fps_den = 1;
    p.i_timebase_num = 1;
    p.i_timebase_den = 30;
    p.b_vfr_input = 0;
    p.i_keyint_max = 30;
    p.i_bframe = bframes;
    p.i_threads = 1;
    p.b_annexb = 1;
    p.b_repeat_headers = bframes > 0;
    x264_t *enc = x264_encoder_open(&p);
    if (!enc)
        return s;
    x264_encoder_parameters(enc, &p);
    s.track.width = 320;
    s.track.height = 240;
    s.track.reorderDelay = p.i_bframe ? (p.i_bframe_pyramid ? 2 : 1) : 0;
    x264_nal_t *nal = nullptr;
    int count = 0;
    int size = x264_encoder_headers(enc, &nal, &count);
    parameterSetsFromAnnexB(nal[0].p_payload, size_t(size), s.track.sps, s.track.pps);

    x264_picture_t pic, out;
    x264_picture_alloc(&pic, X264_CSP_I420, 320, 240);
    auto take = [&](int bytes) {
        if (bytes > 0)
            s.packets.push_back({std::vector<uint8_t>(nal[0].p_payload, nal[0].p_payload + bytes), out.i_pts, out.i_dts,
                                 bool(out.b_keyframe)});
    };
    for (int f = 0; f < kFrames; ++f) {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                pic.img.plane[0][y * pic.img.i_stride[0] + x] = uint8_t((x + 4 * f) ^ (y + 2 * f));
        for (int c = 1; c < 3; ++c)
            for (int y = 0; y < 120; ++y)
                memset(pic.img.plane[c] + y * pic.img.i_stride[c], 128 + (c == 1 ? f : -f), 160);
        pic.i_pts = f;
        take(x264_encoder_encode(enc, &nal, &count, &pic, &out));
    }
    while (x264_encoder_delayed_frames(enc) > 0)
        take(x264_encoder_encode(enc, &nal, &count, nullptr, &out));
    x264_picture_clean(&pic);
    x264_encoder_close(enc);
    return s;
}

struct AudioStream
{
    MuxAudioTrack track;
    std::vector<Packet> packets;
};

// Real AAC-LC frames: the ffmpeg program encodes a tone as ADTS, whose
// headers are stripped here; the AudioSpecificConfig is built from them. Time
// stamps as the engine's encoder gives them: its 1024 samples of priming
// (the first frame) before 0, the tone from 0.
AudioStream encodeAudio(const QString &dir)
{
    AudioStream s;
    QString path = dir + "/tone.aac";
    QProcess ff;
    ff.start("ffmpeg",
             {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3.3", "-ac", "2",
              "-c:a", "aac", "-b:a", "128k", "-f", "adts", "-y", path});
    if (!ff.waitForFinished(60000) || ff.exitCode() != 0)
        return s;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return s;
    QByteArray b = f.readAll();
    const auto *d = reinterpret_cast<const uint8_t *>(b.constData());
    int pos = 0;
    while (pos + 7 <= b.size() && int(s.packets.size()) < kAudioFrames) {
        if (d[pos] != 0xFF || (d[pos + 1] & 0xF0) != 0xF0)
            return {};
        int header = (d[pos + 1] & 1) ? 7 : 9; // protection_absent
        int length = ((d[pos + 3] & 3) << 11) | (d[pos + 4] << 3) | (d[pos + 5] >> 5);
        if (s.packets.empty()) {
            int object = ((d[pos + 2] >> 6) & 3) + 1;
            int rateIndex = (d[pos + 2] >> 2) & 0xF;
            int channels = ((d[pos + 2] & 1) << 2) | (d[pos + 3] >> 6);
            s.track.config = {uint8_t((object << 3) | (rateIndex >> 1)),
                              uint8_t(((rateIndex & 1) << 7) | (channels << 3))};
            s.track.channels = channels;
        }
        if (pos + length > b.size() || length <= header)
            return {};
        int64_t t = int64_t(s.packets.size()) * 1024 - kPrimingSamples;
        s.packets.push_back({std::vector<uint8_t>(d + pos + header, d + pos + length), t, t, true});
        pos += length;
    }
    s.track.sampleRate = 48000;
    s.track.bitRate = 128000;
    s.track.primingSamples = kPrimingSamples;
    return s;
}

QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr, QByteArray *err = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        qWarning() << program << "did not finish";
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (err)
        *err = p.readAllStandardError();
    return p.readAllStandardOutput();
}

struct ProbedStream
{
    QString codec;
    int width = 0, height = 0, frames = 0, sampleRate = 0, channels = 0;
};

struct ProbedPacket
{
    int stream = 0;
    double pts = 0, dts = 0;
    bool hasPts = false, hasDts = false, key = false;
    qint64 pos = 0;
};

struct Probed
{
    bool ok = false;
    ProbedStream video, audio;
    int audioStreams = 0;
    double duration = 0;
    std::vector<ProbedPacket> packets; // in file order
};

Probed probe(const QString &path)
{
    Probed r;
    int code = 0;
    QByteArray out = run("ffprobe",
                         {"-v", "error", "-count_frames", "-show_entries",
                          "stream=codec_type,codec_name,width,height,nb_read_frames,sample_rate,channels:"
                          "format=duration:packet=stream_index,pts_time,dts_time,pos,flags",
                          "-of", "json", path},
                         &code);
    if (code != 0)
        return r;
    QJsonObject root = QJsonDocument::fromJson(out).object();
    for (const QJsonValue &v : root.value("streams").toArray()) {
        QJsonObject s = v.toObject();
        bool video = s.value("codec_type").toString() == "video";
        ProbedStream &p = video ? r.video : r.audio;
        r.audioStreams += !video;
        p.codec = s.value("codec_name").toString();
        p.width = s.value("width").toInt();
        p.height = s.value("height").toInt();
        p.frames = s.value("nb_read_frames").toString().toInt();
        p.sampleRate = s.value("sample_rate").toString().toInt();
        p.channels = s.value("channels").toInt();
    }
    for (const QJsonValue &v : root.value("packets").toArray()) {
        QJsonObject o = v.toObject();
        ProbedPacket p;
        p.stream = o.value("stream_index").toInt();
        p.hasPts = o.contains("pts_time");
        p.hasDts = o.contains("dts_time");
        p.pts = o.value("pts_time").toString().toDouble();
        p.dts = o.value("dts_time").toString().toDouble();
        p.pos = o.value("pos").toString().toLongLong();
        p.key = o.value("flags").toString().startsWith('K');
        r.packets.push_back(p);
    }
    std::stable_sort(r.packets.begin(), r.packets.end(),
                     [](const ProbedPacket &a, const ProbedPacket &b) { return a.pos < b.pos; });
    r.duration = root.value("format").toObject().value("duration").toString().toDouble();
    r.ok = true;
    return r;
}

double mediaInfoDurationMs(const QString &path)
{
    return run("mediainfo", {"--Inform=General;%Duration%", path}).trimmed().toDouble();
}

// Where the sound starts, in samples from time 0: the first decoded sample
// past a quarter of the tone's height. As a player presents it: the file's
// own time stamps kept, whatever lies before 0 left out.
int soundOnset(const QString &path)
{
    QByteArray pcm = run(
        "ffmpeg",
        {"-v", "error", "-copyts", "-i", path, "-map", "0:a", "-af", "atrim=start=0", "-f", "s16le", "-ac", "1", "-"});
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    for (int i = 0; i < pcm.size() / 2; ++i)
        if (qAbs(int(s[i])) >= 1000)
            return i;
    return -1;
}

// ffmpeg decodes the whole file; its complaints, if any.
QString decodeErrors(const QString &path)
{
    int code = 0;
    QByteArray err;
    run("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"}, &code, &err);
    if (code != 0)
        err += "\nffmpeg exit code " + QByteArray::number(code);
    return QString::fromLocal8Bit(err).trimmed();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A top-level MP4 box; for a moof, the video (track 1) samples it describes.
struct Box
{
    QByteArray type;
    qint64 at = 0, size = 0;
    bool whole = false;
    int videoSamples = 0;
};

std::vector<Box> topLevelBoxes(const QByteArray &file)
{
    auto be32 = [&](qint64 at) {
        if (at < 0 || at + 4 > file.size())
            return quint32(0);
        const auto *b = reinterpret_cast<const uchar *>(file.constData()) + at;
        return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
    };
    std::vector<Box> boxes;
    for (qint64 at = 0; at + 8 <= file.size();) {
        Box b;
        b.at = at;
        b.size = be32(at);
        b.type = file.mid(int(at + 4), 4);
        b.whole = at + b.size <= file.size();
        if (b.size < 8)
            break;
        if (b.type == "moof" && b.whole) {
            for (int traf = file.indexOf("traf", int(at)); traf > 0 && traf < at + b.size;
                 traf = file.indexOf("traf", traf + 4)) {
                int trun = file.indexOf("trun", traf);
                if (be32(traf + 16) == 1) // the track id in the tfhd that opens the traf
                    b.videoSamples += int(be32(trun + 8));
            }
        }
        boxes.push_back(b);
        at += b.size;
    }
    return boxes;
}

// Follows an AVI stream's super index ('indx') to its standard indexes and
// each of their entries to its chunk. Returns the chunks found (and their key
// frames), or -1 when a link does not lead where it says.
int openDmlChunks(const QByteArray &file, int stream, int *keys)
{
    auto le32 = [&](qint64 at) {
        if (at < 0 || at + 4 > file.size())
            return quint32(0);
        const auto *b = reinterpret_cast<const uchar *>(file.constData()) + at;
        return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
    };
    auto le64 = [&](qint64 at) { return quint64(le32(at)) | quint64(le32(at + 4)) << 32; };
    const QByteArray id = stream == 0 ? "00dc" : "01wb", ix = stream == 0 ? "ix00" : "ix01";
    int indx = -1;
    for (int i = 0; i <= stream; ++i)
        indx = file.indexOf("indx", indx + 1);
    if (indx < 0 || file.mid(indx + 16, 4) != id)
        return -1;
    int chunks = 0;
    *keys = 0;
    for (quint32 e = 0; e < le32(indx + 12); ++e) {
        qint64 entry = indx + 32 + 16 * qint64(e);
        qint64 at = qint64(le64(entry));
        if (file.mid(int(at), 4) != ix || le32(at + 4) + 8 != le32(entry + 8) || file.mid(int(at + 16), 4) != id)
            return -1;
        quint32 n = le32(at + 12);
        if (n != le32(entry + 12))
            return -1;
        qint64 base = qint64(le64(at + 20));
        for (quint32 k = 0; k < n; ++k) {
            qint64 data = base + le32(at + 32 + 8 * qint64(k));
            quint32 size = le32(at + 36 + 8 * qint64(k));
            if (file.mid(int(data - 8), 4) != id || le32(data - 4) != (size & 0x7FFFFFFF))
                return -1;
            *keys += !(size & 0x80000000);
            ++chunks;
        }
    }
    return chunks;
}

// Limits the size of files this process writes, for the scope: a write past
// it is cut short and the next fails with EFBIG (no SIGXFSZ).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lim = old_;
        lim.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

} // namespace

class TestMuxer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void annexBToLengthPrefixed();
    void decoderConfigRecord();
    void createKnowsTheFormats();
    // Every row writes a file and reads it with three readers: one function
    // per container, so that they can run side by side.
    void mp4FilesPlay_data() { filesPlayRows(QStringLiteral("mp4")); }
    void mp4FilesPlay() { filesPlay(); }
    void aviFilesPlay_data() { filesPlayRows(QStringLiteral("avi")); }
    void aviFilesPlay() { filesPlay(); }
    void flvFilesPlay_data() { filesPlayRows(QStringLiteral("flv")); }
    void flvFilesPlay() { filesPlay(); }
    void truncatedMp4PlaysItsWholeFragments_data();
    void truncatedMp4PlaysItsWholeFragments();
    void writeErrorsAreReported_data();
    void writeErrorsAreReported();
    void limitsEndTheFile_data();
    void limitsEndTheFile();
    void badTimeStampsAreRefused();
    void silentTrackHoldsBackAtMostASecond_data();
    void silentTrackHoldsBackAtMostASecond();
    void mp4HeaderKeepsItsLength();

private:
    void filesPlayRows(const QString &format);
    void filesPlay();
    // Feeds the streams in call order: audio runs skew seconds ahead of video
    // (behind when negative), as the engine's threads may deliver them.
    bool mux(Muxer &m, const QString &path, const VideoStream &v, const AudioStream *a, int audioPackets, double skew,
             QString *error = nullptr);

    QTemporaryDir dir;
    VideoStream withB, withoutB;
    AudioStream audio;
};

void TestMuxer::initTestCase()
{
    QVERIFY(dir.isValid());
    if (qEnvironmentVariableIsSet("CORRABEC_KEEP_TEST_FILES")) {
        dir.setAutoRemove(false);
        qInfo() << "files stay in" << dir.path();
    }
    withB = encodeVideo(3);
    withoutB = encodeVideo(0);
    QCOMPARE(int(withB.packets.size()), kFrames);
    QCOMPARE(int(withoutB.packets.size()), kFrames);
    QCOMPARE(withB.track.reorderDelay, 2);
    QVERIFY(std::any_of(withB.packets.begin(), withB.packets.end(), [](const Packet &p) { return p.pts != p.dts; }));
    audio = encodeAudio(dir.path());
    QCOMPARE(int(audio.packets.size()), kAudioFrames);
    QCOMPARE(audio.track.config, (std::vector<uint8_t>{0x11, 0x90})); // AAC-LC, 48 kHz, stereo
}

bool TestMuxer::mux(Muxer &m, const QString &path, const VideoStream &v, const AudioStream *a, int audioPackets,
                    double skew, QString *error)
{
    struct Call
    {
        double order;
        bool video;
        const Packet *p;
    };
    std::vector<Call> calls;
    for (const Packet &p : v.packets)
        calls.push_back({p.dts / 30.0, true, &p});
    for (int i = 0; a && i < audioPackets; ++i)
        calls.push_back({a->packets[size_t(i)].dts / 48000.0 - skew, false, &a->packets[size_t(i)]});
    std::stable_sort(calls.begin(), calls.end(), [](const Call &x, const Call &y) { return x.order < y.order; });

    std::string e;
    bool ok = m.open(path.toStdString(), v.track, a ? &a->track : nullptr, e);
    for (size_t i = 0; ok && i < calls.size(); ++i) {
        MuxPacket p;
        p.data = calls[i].p->data.data();
        p.size = calls[i].p->data.size();
        p.pts = calls[i].p->pts;
        p.dts = calls[i].p->dts;
        p.key = calls[i].p->key;
        ok = calls[i].video ? m.writeVideo(p, e) : m.writeAudio(p, e);
    }
    std::string finishError;
    bool finished = m.finish(finishError);
    if (ok && !finished)
        e = finishError;
    if (error)
        *error = QString::fromStdString(e);
    else if (!e.empty())
        qWarning() << "muxer:" << e.c_str();
    return ok && finished;
}

void TestMuxer::annexBToLengthPrefixed()
{
    // AUD, SPS, PPS, SEI, IDR slice with 4- and 3-byte start codes and a
    // trailing zero byte before the next start code.
    const std::vector<uint8_t> au = {0, 0, 0, 1,    0x09, 0xF0,             //
                                     0, 0, 0, 1,    0x67, 0x64, 0x00, 0x1F, //
                                     0, 0, 1, 0x68, 0xEE, 0x3C, 0x80,       //
                                     0, 0, 1, 0x06, 0x05, 0x01, 0x80, 0,    //
                                     0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x03, 0x21};
    std::vector<NalUnit> nals = splitAnnexB(au.data(), au.size());
    QCOMPARE(int(nals.size()), 5);
    QCOMPARE(nals[3].type(), int(NalSei));
    QCOMPARE(int(nals[3].size), 4); // trailing zero left out
    std::vector<uint8_t> out;
    QCOMPARE(int(appendLengthPrefixed(au.data(), au.size(), out)), 8 + 4 + 6);
    const std::vector<uint8_t> expected = {0, 0, 0, 4,    0x06, 0x05, 0x01, 0x80, 0,
                                           0, 0, 6, 0x65, 0x88, 0x84, 0x00, 0x03, 0x21};
    QCOMPARE(out, expected);
    std::vector<uint8_t> sps, pps;
    QVERIFY(parameterSetsFromAnnexB(au.data(), au.size(), sps, pps));
    QCOMPARE(sps, (std::vector<uint8_t>{0x67, 0x64, 0x00, 0x1F}));
    QCOMPARE(pps, (std::vector<uint8_t>{0x68, 0xEE, 0x3C, 0x80}));
    QVERIFY(!parameterSetsFromAnnexB(au.data() + 17, au.size() - 17, sps, pps));
}

void TestMuxer::decoderConfigRecord()
{
    // x264's High profile SPS: the record names profile and level, holds both
    // parameter sets and ends with 4:2:0, 8-bit.
    const std::vector<uint8_t> &sps = withB.track.sps, &pps = withB.track.pps;
    QCOMPARE(int(sps[1]), 100);
    std::vector<uint8_t> r = avcDecoderConfig(sps, pps);
    QCOMPARE(int(r.size()), 6 + 2 + int(sps.size()) + 3 + int(pps.size()) + 4);
    QCOMPARE(std::vector<uint8_t>(r.begin(), r.begin() + 6),
             (std::vector<uint8_t>{1, sps[1], sps[2], sps[3], 0xFF, 0xE1}));
    QCOMPARE(std::vector<uint8_t>(r.end() - 4, r.end()), (std::vector<uint8_t>{0xFD, 0xF8, 0xF8, 0}));
    // Baseline: no High-profile tail.
    std::vector<uint8_t> baseline = {0x67, 0x42, 0xC0, 0x1E, 0xDA};
    QCOMPARE(int(avcDecoderConfig(baseline, pps).size()), 6 + 2 + 5 + 3 + int(pps.size()));
    QVERIFY(avcDecoderConfig({0x67, 0x42}, pps).empty());
}

void TestMuxer::createKnowsTheFormats()
{
    for (const char *f : {"mp4", "avi", "flv"})
        QVERIFY2(Muxer::create(f), f);
    for (const char *f : {"mkv", "", "MP4", "mp4 "})
        QVERIFY2(!Muxer::create(f), f);
}

void TestMuxer::filesPlayRows(const QString &f)
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("bframes");
    QTest::addColumn<int>("audioPackets"); // -1: no audio track
    QTest::addColumn<double>("skew");
    QTest::addColumn<int>("riffLimit"); // AVI: bytes per RIFF, 0 for the default
    QByteArray tag = f.toUtf8() + ", ";
    QTest::newRow(tag + "B-frames, audio in step") << f << true << kAudioFrames << 0.0 << 0;
    QTest::newRow(tag + "B-frames, audio 0.6 s behind") << f << true << kAudioFrames << -0.6 << 0;
    QTest::newRow(tag + "no B-frames, audio 0.6 s ahead") << f << false << kAudioFrames << 0.6 << 0;
    QTest::newRow(tag + "video only") << f << true << -1 << 0.0 << 0;
    QTest::newRow(tag + "audio track without packets") << f << false << 0 << 0.0 << 0;
    if (f == "avi") {
        // Past a RIFF's limit the file goes on in 'AVIX' RIFFs, as it does at
        // 1 GiB in real recordings.
        QTest::newRow("avi, B-frames, RIFFs of 30 kB") << f << true << kAudioFrames << 0.0 << 30000;
        QTest::newRow("avi, no B-frames, RIFFs of 40 kB") << f << false << kAudioFrames << 0.3 << 40000;
        QTest::newRow("avi, video only, RIFFs of 20 kB") << f << true << -1 << 0.0 << 20000;
    }
}

void TestMuxer::filesPlay()
{
    QFETCH(QString, format);
    QFETCH(bool, bframes);
    QFETCH(int, audioPackets);
    QFETCH(double, skew);
    QFETCH(int, riffLimit);
    const VideoStream &v = bframes ? withB : withoutB;
    QString path = dir.filePath(
        QString(QTest::currentDataTag()).toLower().replace(QRegularExpression("[^a-z0-9]+"), "_") + "." + format);
    std::unique_ptr<Muxer> m = Muxer::create(format.toStdString());
    if (riffLimit)
        static_cast<AviMuxer &>(*m).setRiffLimit(uint64_t(riffLimit));
    QVERIFY(mux(*m, path, v, audioPackets >= 0 ? &audio : nullptr, audioPackets, skew));

    // AVI and FLV leave out the packet that is all priming.
    const int audioWritten = format == "mp4" || audioPackets <= 0 ? audioPackets : audioPackets - 1;
    Probed p = probe(path);
    QVERIFY(p.ok);
    QCOMPARE(p.video.codec, QString("h264"));
    QCOMPARE(p.video.width, 320);
    QCOMPARE(p.video.height, 240);
    QCOMPARE(p.video.frames, kFrames);
    QCOMPARE(p.audioStreams, audioPackets >= 0 ? 1 : 0);
    if (audioPackets >= 0) {
        QCOMPARE(p.audio.codec, QString("aac"));
        QCOMPARE(p.audio.channels, 2);
        QCOMPARE(p.audio.frames, audioWritten);
        // FLV's own flags say 44.1 kHz for any AAC; the real rate comes with the first frame.
        if (audioPackets > 0 || format != "flv")
            QCOMPARE(p.audio.sampleRate, 48000);
    }
    QVERIFY2(qAbs(p.duration - 3.0) < 0.1, qPrintable(QString::number(p.duration)));
    double mi = mediaInfoDurationMs(path);
    QVERIFY2(qAbs(mi - 3000) < 100, qPrintable(QString::number(mi)));
    QString errors = decodeErrors(path);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    // The tone starts with the picture: the encoder's priming stays out of
    // MP4's presentation by an edit list and out of AVI and FLV altogether
    // (whose decoders, without the frame before, fade the first one in).
    if (audioPackets > 0) {
        int onset = soundOnset(path);
        int limit = format == "mp4" ? 48 : kPrimingSamples;
        QVERIFY2(onset >= 0 && onset < limit, qPrintable(QString::number(onset)));
    }

    // Every frame shows once, on its own slot of the 30 fps grid from 0 on:
    // the composition offsets put B-frames where they belong. (AVI has no
    // presentation times.)
    std::vector<double> pts;
    for (const ProbedPacket &pk : p.packets)
        if (pk.stream == 0 && pk.hasPts)
            pts.push_back(pk.pts);
    if (format != "avi") {
        QCOMPARE(int(pts.size()), kFrames);
        std::sort(pts.begin(), pts.end());
        for (int i = 0; i < kFrames; ++i)
            QVERIFY2(qAbs(pts[size_t(i)] - i / 30.0) < 0.0015,
                     qPrintable(QString("frame %1 at %2").arg(i).arg(pts[size_t(i)])));
    }
    // The tracks are interleaved by time in the file: an MP4 fragment holds
    // each track's half second in one run; AVI's frame slots count from the
    // first frame decoded, up to two frames before the first shown.
    if (audioPackets > 0) {
        double tolerance = format == "mp4" ? 1.0 : format == "avi" ? 0.1 : 0.001;
        double latest = -1;
        for (const ProbedPacket &pk : p.packets) {
            QVERIFY2(pk.dts >= latest - tolerance, qPrintable(QString("%1 after %2").arg(pk.dts).arg(latest)));
            latest = std::max(latest, pk.dts);
        }
    }
    if (format == "avi") {
        // Key frames are known from the index (the OpenDML one past the
        // first RIFF), one a second.
        int keys = 0;
        for (const ProbedPacket &pk : p.packets)
            keys += pk.stream == 0 && pk.key;
        QCOMPARE(keys, kFrames / 30);
        QByteArray file = readAll(path);
        int indexedKeys = 0;
        QCOMPARE(openDmlChunks(file, 0, &indexedKeys), kFrames);
        QCOMPARE(indexedKeys, kFrames / 30);
        if (audioPackets >= 0)
            QCOMPARE(openDmlChunks(file, 1, &indexedKeys), audioWritten);
        int riffs = file.count("AVIX");
        if (riffLimit)
            QVERIFY2(riffs >= 2, qPrintable(QString::number(riffs)));
        else
            QCOMPARE(riffs, 0);
    }
}

void TestMuxer::truncatedMp4PlaysItsWholeFragments_data()
{
    // Where the file stops: a share of the whole file, or a fragment's first
    // byte (its moof) plus some bytes.
    QTest::addColumn<double>("share");
    QTest::addColumn<int>("fragment"); // -1: use share
    QTest::addColumn<int>("bytes");
    QTest::newRow("a third") << 0.33 << -1 << 0;
    QTest::newRow("two thirds") << 0.67 << -1 << 0;
    QTest::newRow("inside the third moof") << 0.0 << 2 << 100;
    QTest::newRow("just after the third moof") << 0.0 << 2 << 1000;
    QTest::newRow("at a fragment boundary") << 0.0 << 3 << 0;
    QTest::newRow("all but the last byte") << 1.0 << -1 << -1;
}

void TestMuxer::truncatedMp4PlaysItsWholeFragments()
{
    QFETCH(double, share);
    QFETCH(int, fragment);
    QFETCH(int, bytes);
    QString whole = dir.filePath("whole.mp4");
    QVERIFY(mux(*Muxer::create("mp4"), whole, withB, &audio, kAudioFrames, 0.3));
    std::vector<Box> boxes = topLevelBoxes(readAll(whole));
    std::vector<qint64> moofs;
    for (const Box &b : boxes)
        if (b.type == "moof")
            moofs.push_back(b.at);
    QVERIFY(moofs.size() > 4);
    qint64 keep = (fragment < 0 ? qint64(QFileInfo(whole).size() * share) : moofs[size_t(fragment)]) + bytes;

    // The file stops there as a kill in the middle of a write leaves it: the
    // kernel took part of the write, the rest never came.
    QString cut = dir.filePath("cut.mp4");
    QFile::remove(cut);
    QVERIFY(QFile::copy(whole, cut));
    QVERIFY(QFile(cut).resize(keep));
    // The writer names a fragment's moof only once its mdat is wholly
    // written: at the kill the cut fragment's moof was still a 'free' box.
    {
        std::vector<Box> cutBoxes = topLevelBoxes(readAll(cut));
        QFile f(cut);
        QVERIFY(f.open(QIODevice::ReadWrite));
        for (size_t i = 0; i < cutBoxes.size(); ++i)
            if (cutBoxes[i].type == "moof"
                && !(i + 1 < cutBoxes.size() && cutBoxes[i + 1].type == "mdat" && cutBoxes[i + 1].whole)) {
                QVERIFY(f.seek(cutBoxes[i].at + 4));
                QCOMPARE(f.write("free", 4), qint64(4));
            }
    }

    // Video samples of the fragments whose moof and mdat are both complete.
    int complete = 0, pending = 0;
    for (const Box &b : topLevelBoxes(readAll(cut))) {
        if (b.type == "moof")
            pending = b.videoSamples;
        else if (b.type == "mdat" && b.whole)
            complete += std::exchange(pending, 0);
        else
            pending = 0;
    }
    QVERIFY2(complete > 0 && complete < kFrames, qPrintable(QString::number(complete)));
    Probed p = probe(cut);
    QVERIFY(p.ok);
    QCOMPARE(p.video.codec, QString("h264"));
    QCOMPARE(p.video.frames, complete);
    QVERIFY(p.audio.frames > 0);
    QString errors = decodeErrors(cut);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

void TestMuxer::writeErrorsAreReported_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("sizeLimit"); // 0: none
    QTest::addColumn<qint64>("freeBytes"); // on the small file system; 0: not there
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("reason");
    for (QString f : {"mp4", "avi", "flv"}) {
        QByteArray tag = f.toUtf8() + ", ";
        QTest::newRow(tag + "full device") << f << "/dev/full" << qint64(0) << qint64(0) << false << "No space";
        QTest::newRow(tag + "missing folder")
            << f << "missing/folder/x." + f << qint64(0) << qint64(0) << false << "No such file";
        QTest::newRow(tag + "file size limit mid-way")
            << f << "limited." + f << qint64(60000) << qint64(0) << true << "too large";
        QTest::newRow(tag + "file system full mid-way")
            << f << "full." + f << qint64(0) << qint64(60000) << true << "No space";
    }
}

void TestMuxer::writeErrorsAreReported()
{
    QFETCH(QString, format);
    QFETCH(QString, path);
    QFETCH(qint64, sizeLimit);
    QFETCH(qint64, freeBytes);
    QFETCH(bool, opens);
    QFETCH(QString, reason);
    QString filler;
    if (freeBytes) {
        // Fill the small file system up to freeBytes.
        QString small = qEnvironmentVariable("CORRABEC_SMALL_FS");
        QVERIFY2(!small.isEmpty(), "the test runs with a small file system of its own");
        path = small + "/" + path;
        filler = small + "/filler";
        struct statvfs fs;
        QVERIFY(statvfs(qPrintable(small), &fs) == 0);
        qint64 fill = qint64(fs.f_bavail) * qint64(fs.f_frsize) - freeBytes;
        QVERIFY(fill > 0);
        QFile f(filler);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(QByteArray(int(fill), 'x')) == fill);
    }
    auto cleanup = qScopeGuard([&] {
        if (freeBytes) {
            QFile::remove(filler);
            QFile::remove(path);
        }
    });
    if (!path.startsWith('/'))
        path = dir.filePath(path);
    std::unique_ptr<Muxer> m = Muxer::create(format.toStdString());
    std::string e, finishError;
    bool opened = false, failed = false, finished = false;
    {
        std::unique_ptr<FileSizeLimit> limit(sizeLimit ? new FileSizeLimit(sizeLimit) : nullptr);
        opened = m->open(path.toStdString(), withoutB.track, &audio.track, e);
        failed = !opened;
        for (size_t i = 0; opened && !failed && i < withoutB.packets.size(); ++i) {
            const Packet &v = withoutB.packets[i];
            failed = !m->writeVideo({v.data.data(), v.data.size(), v.pts, v.dts, v.key}, e);
            if (!failed && i < audio.packets.size()) {
                const Packet &a = audio.packets[i];
                failed = !m->writeAudio({a.data.data(), a.data.size(), a.pts, a.dts, true}, e);
            }
        }
        finished = opened && m->finish(finishError);
    }
    QCOMPARE(opened, opens);
    QVERIFY(!finished);
    std::string firstError = failed ? e : finishError;
    QVERIFY2(QString::fromStdString(firstError).contains(reason), firstError.c_str());
    if (!opens)
        return;
    QVERIFY(m->writeFailed());
    QVERIFY2(QString::fromStdString(finishError).startsWith(QString::fromStdString(firstError)),
             finishError.c_str()); // a failed writer stays failed
    std::string again;
    QVERIFY(!m->writeVideo({withoutB.packets[0].data.data(), withoutB.packets[0].data.size(), 999, 999, true}, again));

    // The file ends at its last whole unit: it plays up to there without a
    // damaged packet, and the frames it names are the frames it holds.
    QVERIFY2(!QString::fromStdString(finishError).contains("could not be ended"), finishError.c_str());
    Probed p = probe(path);
    QVERIFY(p.ok);
    QVERIFY2(p.video.frames > 10 && p.video.frames < kFrames, qPrintable(QString::number(p.video.frames)));
    QString errors = decodeErrors(path);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QVERIFY2(qAbs(p.duration - p.video.frames / 30.0) < 0.25,
             qPrintable(QString("%1 s for %2 frames").arg(p.duration).arg(p.video.frames)));
    if (format == "avi") {
        int keys = 0;
        QCOMPARE(openDmlChunks(readAll(path), 0, &keys), p.video.frames);
    }
}

void TestMuxer::limitsEndTheFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("hugePacketAt"); // video packet replaced by one of 16 MiB; -1: none
    QTest::addColumn<QString>("reason");
    // 256 RIFFs of 1 GiB in real recordings; here 3 of 20 kB.
    QTest::newRow("avi, last RIFF full") << "avi" << -1 << "largest size";
    QTest::newRow("flv, packet of 16 MiB") << "flv" << 45 << "larger than an FLV tag";
}

void TestMuxer::limitsEndTheFile()
{
    QFETCH(QString, format);
    QFETCH(int, hugePacketAt);
    QFETCH(QString, reason);
    QString path = dir.filePath("limit." + format);
    std::unique_ptr<Muxer> m = Muxer::create(format.toStdString());
    if (format == "avi") {
        static_cast<AviMuxer &>(*m).setRiffLimit(20000);
        static_cast<AviMuxer &>(*m).setMaxRiffs(3);
    }
    // A key frame's worth of NAL units of 16 MiB, without start codes inside.
    std::vector<uint8_t> huge(16 << 20, 0x5A);
    huge[0] = huge[1] = huge[2] = 0;
    huge[3] = 1;
    huge[4] = 0x65;
    std::string e, finishError;
    QVERIFY(m->open(path.toStdString(), withoutB.track, &audio.track, e));
    bool failed = false;
    for (int i = 0; !failed && i < kFrames; ++i) {
        const Packet &v = withoutB.packets[size_t(i)];
        MuxPacket vp{v.data.data(), v.data.size(), v.pts, v.dts, v.key};
        if (i == hugePacketAt)
            vp = {huge.data(), huge.size(), v.pts, v.dts, true};
        failed = !m->writeVideo(vp, e);
        if (!failed && i < int(audio.packets.size())) {
            const Packet &a = audio.packets[size_t(i)];
            failed = !m->writeAudio({a.data.data(), a.data.size(), a.pts, a.dts, true}, e);
        }
    }
    QVERIFY(failed);
    QVERIFY2(QString::fromStdString(e).contains(reason), e.c_str());
    QVERIFY(!m->finish(finishError));
    QCOMPARE(finishError, e);
    QVERIFY(!m->writeFailed());

    Probed p = probe(path);
    QVERIFY(p.ok);
    QVERIFY2(p.video.frames > 10 && p.video.frames < kFrames, qPrintable(QString::number(p.video.frames)));
    if (hugePacketAt >= 0)
        QVERIFY2(p.video.frames <= hugePacketAt, qPrintable(QString::number(p.video.frames)));
    QString errors = decodeErrors(path);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QVERIFY2(qAbs(p.duration - p.video.frames / 30.0) < 0.25,
             qPrintable(QString("%1 s for %2 frames").arg(p.duration).arg(p.video.frames)));
    if (format == "avi") {
        QByteArray file = readAll(path);
        QCOMPARE(file.count("AVIX"), 2);
        int keys = 0;
        QCOMPARE(openDmlChunks(file, 0, &keys), p.video.frames);
    }
}

void TestMuxer::badTimeStampsAreRefused()
{
    std::unique_ptr<Muxer> m = Muxer::create("mp4");
    std::string e;
    QVERIFY(m->open(dir.filePath("stamps.mp4").toStdString(), withoutB.track, nullptr, e));
    const Packet &v = withoutB.packets[0];
    QVERIFY(m->writeVideo({v.data.data(), v.data.size(), 5, 5, true}, e));
    QVERIFY(!m->writeVideo({v.data.data(), v.data.size(), 6, 5, false}, e)); // dts repeats
    QVERIFY(!e.empty());
    std::unique_ptr<Muxer> n = Muxer::create("mp4");
    QVERIFY(n->open(dir.filePath("stamps2.mp4").toStdString(), withoutB.track, nullptr, e));
    QVERIFY(!n->writeVideo({v.data.data(), v.data.size(), 4, 5, true}, e)); // pts below dts
    std::string f;
    QVERIFY(!n->finish(f));
}

void TestMuxer::silentTrackHoldsBackAtMostASecond_data()
{
    QTest::addColumn<QString>("format");
    for (const char *f : {"mp4", "avi", "flv"})
        QTest::newRow(f) << QString(f);
}

void TestMuxer::silentTrackHoldsBackAtMostASecond()
{
    // Sound stops coming after half a second (a device gone); the video must
    // still reach the file as it comes, not only at the end, or a crash would
    // lose it all.
    QFETCH(QString, format);
    QString path = dir.filePath("silent." + format);
    std::unique_ptr<Muxer> m = Muxer::create(format.toStdString());
    std::string e;
    QVERIFY(m->open(path.toStdString(), withoutB.track, &audio.track, e));
    for (int i = 0; i < 23; ++i) {
        const Packet &a = audio.packets[size_t(i)];
        QVERIFY(m->writeAudio({a.data.data(), a.data.size(), a.pts, a.dts, true}, e));
    }
    qint64 videoBytes = 0, secondLast = 0;
    for (const Packet &v : withoutB.packets) {
        QVERIFY(m->writeVideo({v.data.data(), v.data.size(), v.pts, v.dts, v.key}, e));
        videoBytes += qint64(v.data.size());
        if (v.dts == kFrames - 30)
            secondLast = videoBytes;
    }
    // All but the last second (and a fragment) is written.
    QVERIFY2(QFileInfo(path).size() >= secondLast * 8 / 10,
             qPrintable(QString("%1 of %2").arg(QFileInfo(path).size()).arg(secondLast)));
    QVERIFY(m->finish(e));
    Probed p = probe(path);
    QCOMPARE(p.video.frames, kFrames);
    QCOMPARE(p.audio.frames, format == "mp4" ? 23 : 22); // AVI and FLV without the priming
}

// A recording cut off by a kill says how long it is in its header too (as
// readers that trust the header report it), not only in its fragments.
void TestMuxer::mp4HeaderKeepsItsLength()
{
    QString path = dir.filePath("growing.mp4");
    std::unique_ptr<Muxer> m = Muxer::create("mp4");
    std::string e;
    QVERIFY(m->open(path.toStdString(), withoutB.track, &audio.track, e));
    // Two seconds of each track, in step; the muxer is never finished.
    size_t a = 0;
    for (const Packet &v : withoutB.packets) {
        if (v.dts >= 60)
            break;
        QVERIFY(m->writeVideo({v.data.data(), v.data.size(), v.pts, v.dts, v.key}, e));
        for (; a < audio.packets.size() && audio.packets[a].dts * 30 < (v.dts + 1) * 48000; ++a)
            QVERIFY(m->writeAudio({audio.packets[a].data.data(), audio.packets[a].data.size(), audio.packets[a].pts,
                                   audio.packets[a].dts, true},
                                  e));
    }
    QByteArray file = readAll(path);
    // mvhd (version 1): duration in ms after version/flags, two times and the time scale.
    int mvhd = file.indexOf("mvhd");
    QVERIFY(mvhd > 0);
    auto be = [&](int at, int n) {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | quint8(file[at + i]);
        return v;
    };
    QCOMPARE(be(mvhd + 4 + 4 + 16, 4), quint64(1000));
    const double header = double(be(mvhd + 4 + 4 + 16 + 4, 8)) / 1000;
    // All but the fragment still held (at most a second) is written and counted.
    QVERIFY2(header >= 1.0 && header <= 2.0, qPrintable(QString::number(header)));
    const double mi = mediaInfoDurationMs(path) / 1000;
    QVERIFY2(qAbs(mi - header) < 0.1, qPrintable(QString("%1 against %2").arg(mi).arg(header)));
}

QTEST_GUILESS_MAIN(TestMuxer)
#include "tst_muxer.moc"
