// avsync-measure: finds in a recording of avsync-source each flash (the first
// frame of a white screen) and each beep (the onset of the tone), pairs them
// and prints how far the sound is from the picture.
//
//   avsync-measure FILE
//
// Prints one line per flash, "flash T beep B offset MS step S" (MS > 0: the
// sound is late), then "frame-period MS" (the shortest step), "unpaired N".
// A flash shows in the first frame captured after it. It happened within the
// step S (ms) from the frame before, so the offset is given with half that
// step added: the picture's own sampling leaves it within half a step of the
// true offset. (avsync-source keeps a corner of the screen changing, so no
// frame is left out as unchanged and the step is the recording's sampling
// there; on a busy machine it grows from one frame period to several.)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string quoted(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Frame times and mean luma of each decoded frame.
bool readVideo(const std::string &file, std::vector<double> &times, std::vector<double> &means)
{
    std::string cmd = "ffmpeg -hide_banner -nostats -v info -i " + quoted(file)
        + " -map 0:v:0 -vf scale=64:36,showinfo -f null - 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return false;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        const char *pt = std::strstr(line, "pts_time:");
        const char *mean = std::strstr(line, "mean:[");
        if (!pt || !mean || !std::strstr(line, "showinfo"))
            continue;
        times.push_back(std::atof(pt + 9));
        means.push_back(std::atof(mean + 6));
    }
    return pclose(p) == 0 && !times.empty();
}

// Mono 48 kHz samples, sample 0 at presentation time 0 (silence before a late start).
bool readAudio(const std::string &file, std::vector<int16_t> &samples)
{
    std::string cmd = "ffmpeg -hide_banner -nostats -v error -i " + quoted(file)
        + " -map 0:a:0 -af aresample=async=1:first_pts=0 -ac 1 -ar 48000 -f s16le -";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return false;
    int16_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, sizeof buf[0], 4096, p)) > 0)
        samples.insert(samples.end(), buf, buf + n);
    return pclose(p) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: avsync-measure FILE\n");
        return 2;
    }
    std::vector<double> times, means;
    std::vector<int16_t> samples;
    if (!readVideo(argv[1], times, means) || !readAudio(argv[1], samples)) {
        std::fprintf(stderr, "avsync-measure: cannot decode %s\n", argv[1]);
        return 1;
    }
    // The frame period: the shortest step between frames (an unchanged
    // screen's frames are left out, so longer steps are common).
    double period = 0;
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] > times[i - 1] && (period == 0 || times[i] - times[i - 1] < period))
            period = times[i] - times[i - 1];

    std::vector<double> flashes, steps, beeps;
    for (size_t i = 1; i < means.size(); ++i)
        if (means[i] > 128 && means[i - 1] <= 128) {
            flashes.push_back(times[i]);
            steps.push_back(times[i] - times[i - 1]);
        }
    // A beep starts where the tone (amplitude 16000) passes a fifth of its
    // height after at least 200 ms below it.
    const int threshold = 3200, hold = 48000 / 5;
    int quietFor = hold;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) > threshold) {
            if (quietFor >= hold)
                beeps.push_back(double(i) / 48000);
            quietFor = 0;
        } else {
            ++quietFor;
        }
    }
    int unpaired = 0;
    std::vector<bool> used(beeps.size(), false);
    for (size_t i = 0; i < flashes.size(); ++i) {
        const double f = flashes[i];
        int best = -1;
        for (size_t b = 0; b < beeps.size(); ++b)
            if (!used[b] && std::fabs(beeps[b] - f) < 0.4
                && (best < 0 || std::fabs(beeps[b] - f) < std::fabs(beeps[best] - f)))
                best = int(b);
        if (best < 0) {
            std::printf("flash %.3f beep none\n", f);
            ++unpaired;
            continue;
        }
        used[best] = true;
        std::printf("flash %.3f beep %.4f offset %.1f step %.1f\n", f, beeps[best],
                    (beeps[best] - f + steps[i] / 2) * 1000, steps[i] * 1000);
    }
    for (size_t b = 0; b < beeps.size(); ++b)
        if (!used[b]) {
            std::printf("beep %.4f flash none\n", beeps[b]);
            ++unpaired;
        }
    std::printf("frame-period %.2f\nunpaired %d\n", period * 1000, unpaired);
    return 0;
}
