/*
 * Keeps one status line on standard error while a table is read. Start_progress resets the shared
 * Progress record; the reading loop then asks Progress_due, a plain comparison of byte counts, and
 * calls Update_progress only when it says yes. Update_progress reads the clock, builds the numbers
 * with Progress_text and gives the name whatever columns remain. End_progress wipes the line and
 * raises next_check so that no update is due until the next start.
 */
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run/file_io/file_io.h"
#include "run/output/progress.h"

namespace {

constexpr std::int64_t nanoseconds_per_second = 1000000000;
constexpr std::int64_t quiet_start = nanoseconds_per_second;  // short runs show nothing
constexpr std::int64_t redraw_every = nanoseconds_per_second / 4;
constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();
const std::string erase_to_end = "\033[K";

std::int64_t Now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::size_t Terminal_width()
{
    struct winsize size;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

// Writes to the terminal; a progress line that cannot be shown is given up.
void Write_terminal(Progress& progress, const std::string& text)
{
    if (!Write_all(STDERR_FILENO, text)) {
        progress.on = false;
        // Update_progress sets next_check before it writes, so this value stays and no further
        // update falls due.
        progress.next_check = never;
    }
}

std::string Megabytes(double bytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

std::string Duration(double seconds)
{
    // Rounded before it is split, so 59.6 seconds gives 1:00 and not 0:60.
    const long long whole = std::llround(seconds);
    char text[64];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

// The name cut at its front so that the whole line fits the terminal.
std::string Fitted_name(const std::string& name, std::size_t room)
{
    if (name.size() <= room) {
        return name;
    }
    // The dots alone would fill this room; an empty name makes Update_progress drop the colon too.
    if (room <= 3) {
        return std::string();
    }
    return "..." + name.substr(name.size() - (room - 3));
}

}  // namespace

std::string Progress_text(std::uint64_t bytes_read, std::uint64_t total_bytes, double seconds)
{
    const double rate = seconds > 0.0 ? static_cast<double>(bytes_read) / seconds : 0.0;
    std::string text;
    if (total_bytes == 0) {
        text = Megabytes(static_cast<double>(bytes_read));
    } else {
        // A file that grows during the run can yield more bytes than its starting size; the
        // percentage then stays at 100.
        const std::uint64_t shown = bytes_read < total_bytes ? bytes_read : total_bytes;
        char percent[16];
        std::snprintf(percent, sizeof percent, "%3d%%",
                      static_cast<int>(100.0 * static_cast<double>(shown) / static_cast<double>(total_bytes)));
        text = std::string(percent) + " of " + Megabytes(static_cast<double>(total_bytes));
    }
    text += ", " + Megabytes(rate) + "/s";
    if (total_bytes != 0 && rate > 0.0) {
        const double left = bytes_read < total_bytes ? static_cast<double>(total_bytes - bytes_read) : 0.0;
        text += ", " + Duration(left / rate) + " left";
    }
    return text;
}

void Start_progress(Progress& progress, int input_fd, const std::string& infname)
{
    // Clears what an earlier run left and puts next_check at its maximum, which the early return
    // below relies on.
    progress = Progress();
    progress.on = isatty(STDERR_FILENO) == 1;
    if (!progress.on) {
        return;
    }
    struct stat info;
    if (fstat(input_fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        progress.total_bytes = static_cast<std::uint64_t>(info.st_size);
    }
    progress.infname = infname;
    progress.width = Terminal_width();
    progress.start_ns = Now_ns();
    progress.next_check = 0;
}

void Update_progress(Progress& progress, std::uint64_t bytes_read)
{
    // Looked at again after the reader's next block, not before.
    progress.next_check = bytes_read + 1;
    const std::int64_t now = Now_ns();
    const std::int64_t elapsed = now - progress.start_ns;
    // next_draw_ns starts at 0, so the first line waits only for quiet_start.
    if (elapsed < quiet_start || now < progress.next_draw_ns) {
        return;
    }
    progress.next_draw_ns = now + redraw_every;
    const std::string numbers =
        Progress_text(bytes_read, progress.total_bytes, static_cast<double>(elapsed) / nanoseconds_per_second);
    // One column is kept free: a line that fills the last column may wrap.
    const std::size_t room = progress.width > numbers.size() + 3 ? progress.width - numbers.size() - 3 : 0;
    const std::string name = Fitted_name(progress.infname, room);
    Write_terminal(progress, "\r" + (name.empty() ? numbers : name + ": " + numbers) + erase_to_end);
    // A failed write has cleared on, so End_progress will not try to erase.
    progress.shown = progress.on;
}

bool Progress_due(const Progress& progress, std::uint64_t bytes_read)
{
    return bytes_read >= progress.next_check;
}

std::uint64_t Table_bytes(const Progress& progress)
{
    return progress.total_bytes;
}

void End_progress(Progress& progress)
{
    if (progress.shown) {
        Write_terminal(progress, "\r" + erase_to_end);
    }
    progress.shown = false;
    progress.on = false;
    progress.next_check = never;
}
