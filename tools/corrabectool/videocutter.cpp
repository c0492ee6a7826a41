// Stream copy of a time range with libavformat (no decoder, no encoder).
#include "videocutter.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct InputCloser
{
    // avformat_close_input frees the whole input context, so the unique_ptr can end it on every
    // return path.
    void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

struct OutputCloser
{
    void operator()(AVFormatContext *ctx) const
    {
        // The output file is closed only if it was opened and the format does its own I/O;
        // AVFMT_NOFILE formats have no file of their own. The context itself is freed after that.
        if (ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE))
            avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

struct PacketFree
{
    // av_packet_free drops the packet's data and frees the packet itself.
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};

Input openInput(const QString &path)
{
    AVFormatContext *ctx = nullptr;
    // QFile::encodeName gives the local 8-bit file name. When avformat_open_input fails it frees
    // the context itself, so nothing is left open here.
    if (avformat_open_input(&ctx, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return nullptr;
    // The context is wrapped before stream probing, so a failed probe closes the input on return.
    Input input(ctx);
    if (avformat_find_stream_info(ctx, nullptr) < 0)
        return nullptr;
    return input;
}

// A name beside the input that nothing holds yet, reserved by creating it.
QString reserveOutput(const QString &input)
{
    const QFileInfo info(input);
    // /rec/a.mp4 gives /rec/a_cut.mp4 first, then a_cut_1.mp4 and so on up to a_cut_999.mp4.
    const QString stem = info.path() + "/" + info.completeBaseName() + "_cut";
    const QString ext = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    for (int n = 0; n < 1000; ++n) {
        const QString candidate = stem + (n == 0 ? QString() : QStringLiteral("_%1").arg(n)) + ext;
        QFile file(candidate);
        // NewOnly fails when the name exists, so the name is taken by creating the file. The empty
        // file closes at the end of the scope, and avio_open writes over it later.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        // The open failed although no file has that name, so trying further names would fail the
        // same way.
        if (!file.exists())
            return QString(); // not writable at all
    }
    // All 1000 names are taken.
    return QString();
}

// Every copied stream has passed the end.
bool allEnded(const std::vector<int> &mapped, const std::vector<bool> &ended)
{
    // Streams mapped to -1 are not copied and are ignored; with none mapped this returns true.
    for (size_t i = 0; i < mapped.size(); ++i)
        if (mapped[i] >= 0 && !ended[i])
            return false;
    return true;
}

CutResult failure(const QString &why)
{
    CutResult r;
    r.error = why;
    return r;
}

} // namespace

qint64 videoDurationMs(const QString &path)
{
    Input input = openInput(path);
    // duration is in AV_TIME_BASE units (microseconds), so dividing by 1000 gives milliseconds.
    if (!input || input->duration == AV_NOPTS_VALUE || input->duration < 0)
        return -1;
    return input->duration / 1000;
}

CutResult cutVideo(const QString &inputPath, qint64 startMs, qint64 endMs)
{
    // A negative start and an empty or reversed range are rejected before the file is opened.
    if (startMs < 0 || endMs <= startMs)
        return failure(QStringLiteral("结束时间必须晚于开始时间"));
    Input in = openInput(inputPath);
    if (!in)
        return failure(QStringLiteral("无法读取这个视频文件"));
    // The start in microseconds is checked against the length; if the length is unknown, the check
    // is skipped.
    if (in->duration != AV_NOPTS_VALUE && startMs * 1000 >= in->duration)
        return failure(QStringLiteral("开始时间超出了视频的长度"));

    // From here on every failure goes through discard, which removes the reserved file.
    const QString outputPath = reserveOutput(inputPath);
    if (outputPath.isEmpty())
        return failure(QStringLiteral("无法在视频所在的文件夹中创建新文件"));
    auto discard = [&outputPath](const QString &why) {
        QFile::remove(outputPath);
        return failure(why);
    };

    AVFormatContext *rawOut = nullptr;
    // The container is chosen from the output name's extension, which is the input's own.
    if (avformat_alloc_output_context2(&rawOut, nullptr, nullptr, QFile::encodeName(outputPath).constData()) < 0)
        return discard(QStringLiteral("不支持这种视频格式"));
    Output out(rawOut);

    // Video and sound streams are copied; their index in the output, or -1.
    std::vector<int> mapped(in->nb_streams, -1);
    int video = -1;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters *par = in->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream *stream = avformat_new_stream(out.get(), nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, par) < 0)
            return discard(QStringLiteral("无法复制视频的数据流"));
        // A zero tag lets the muxer pick a tag that is valid for the container.
        stream->codecpar->codec_tag = 0;
        // This time base is only a hint: avformat_write_header may change it, so packets are later
        // rescaled to os->time_base.
        stream->time_base = in->streams[i]->time_base;
        mapped[i] = stream->index;
        // Only the first video stream decides where the copy begins.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && video < 0)
            video = int(i);
    }
    if (video < 0 && std::all_of(mapped.begin(), mapped.end(), [](int m) { return m < 0; }))
        return discard(QStringLiteral("这个文件中没有视频或声音"));

    if (avio_open(&out->pb, QFile::encodeName(outputPath).constData(), AVIO_FLAG_WRITE) < 0)
        return discard(QStringLiteral("无法写入新文件"));
    if (avformat_write_header(out.get(), nullptr) < 0)
        return discard(QStringLiteral("无法写入新文件"));

    // The nearest key frame at or before the start: a copy can only begin there.
    const int64_t startUs = startMs * 1000;
    // Stream index -1 means the target is in AV_TIME_BASE units on the file's own timeline, so
    // start_time is added. AVSEEK_FLAG_BACKWARD lands on a key frame at or before it. A start of 0
    // reads from the beginning.
    if (startMs > 0)
        av_seek_frame(in.get(), -1, startUs + (in->start_time == AV_NOPTS_VALUE ? 0 : in->start_time),
                      AVSEEK_FLAG_BACKWARD);

    std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc());
    int64_t originUs = AV_NOPTS_VALUE; // the first copied video packet's time: the new zero
    // The end is placed on the same absolute timeline as the rescaled packet times.
    const int64_t endUs = endMs * 1000 + (in->start_time == AV_NOPTS_VALUE ? 0 : in->start_time);
    std::vector<bool> ended(in->nb_streams, false);
    bool wroteAny = false;
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        const int si = pkt->stream_index;
        const AVRational tb = in->streams[si]->time_base;
        // Packets from streams that are not copied, or that have already passed the end, are
        // dropped; si is bounds-checked before it indexes mapped.
        const bool keep = si >= 0 && si < int(mapped.size()) && mapped[si] >= 0 && !ended[si];
        // dts orders the copy and pts stands in for it; a packet with neither is dropped.
        const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        if (!keep || ts == AV_NOPTS_VALUE) {
            av_packet_unref(pkt.get());
            continue;
        }
        const int64_t tsUs = av_rescale_q(ts, tb, AV_TIME_BASE_Q);
        const int64_t ptsUs = pkt->pts != AV_NOPTS_VALUE ? av_rescale_q(pkt->pts, tb, AV_TIME_BASE_Q) : tsUs;
        // The first packet at or past the end closes its stream, and any later packet of that
        // stream is dropped. The loop stops once every copied stream has closed.
        if (ptsUs >= endUs) {
            ended[si] = true;
            av_packet_unref(pkt.get());
            if (allEnded(mapped, ended))
                break;
            continue;
        }
        if (originUs == AV_NOPTS_VALUE) {
            // The copy starts with a video key frame (or, without video, at the start).
            if (video >= 0 && (si != video || !(pkt->flags & AV_PKT_FLAG_KEY))) {
                av_packet_unref(pkt.get());
                continue;
            }
            // Without video, packets before the requested start are dropped until the first one
            // that is kept.
            if (video < 0 && ptsUs < startUs) {
                av_packet_unref(pkt.get());
                continue;
            }
            // The first kept packet's dts, in microseconds, becomes time zero of the new file.
            originUs = tsUs;
        }
        // Any packet ordered before the origin is dropped, such as sound interleaved ahead of the
        // key frame.
        if (tsUs < originUs) { // sound from before the first picture
            av_packet_unref(pkt.get());
            continue;
        }
        AVStream *os = out->streams[mapped[si]];
        // The origin in the stream's own ticks: 8,200,000 µs with a time base of 1/90000 gives
        // 738000, so the key frame's dts becomes 0.
        const int64_t shift = av_rescale_q(originUs, AV_TIME_BASE_Q, tb);
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts -= shift;
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts -= shift;
        av_packet_rescale_ts(pkt.get(), tb, os->time_base);
        pkt->stream_index = os->index;
        // A byte position in the input means nothing in the output.
        pkt->pos = -1;
        // av_interleaved_write_frame takes over the packet's data and resets the packet, so no
        // unref is needed after it.
        if (av_interleaved_write_frame(out.get(), pkt.get()) < 0)
            return discard(QStringLiteral("写入新文件时出错"));
        wroteAny = true;
    }
    // The header is already written, but a file without packets is still removed.
    if (!wroteAny)
        return discard(QStringLiteral("这一段中没有可以复制的画面"));
    if (av_write_trailer(out.get()) < 0)
        return discard(QStringLiteral("写入新文件时出错"));
    // The file is complete and closed before the caller sees ok.
    out.reset(); // closes the file

    CutResult result;
    result.ok = true;
    result.outputPath = outputPath;
    // The origin is turned back into an offset from the file's start: a start_time of 1,000,000
    // and an origin of 9,200,000 give 8200 ms.
    result.startMs = (originUs - (in->start_time == AV_NOPTS_VALUE ? 0 : in->start_time)) / 1000;
    return result;
}
