// Printing a long letter to PDF: a 200-page letter against a 20-page one, on both page devices
// (the core's PDF writer of `tarnel print`, and the program's QPrinter printing to a PDF file).
//
// The 200-page letter is nearly as long as a letter file can store (62,599 of 65,533 bytes): 200
// pages of 12 short lines with a tab, the pages parted by form feeds; the 20-page letter is its
// first tenth. Each print runs in a child process of its own, so its peak memory (maximum resident
// set) is its own; the time is that of the print alone (print file, pages, end of the document),
// the median of several runs.
//
// Prints, per device, the memory and time of each letter and their ratios. Targets: memory at
// most 1.2 times, time at most 11 times.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QPrinter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/letter.h"
#include "store/pdfpagesink.h"
#include "store/printfile.h"
#include "store/printpages.h"
#include "store/win/printerpagesink.h"

using namespace tarnel;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLinesPerPage = 12;

std::string LetterText(int pages) {
    std::string text;
    for (int p = 1; p <= pages; ++p) {
        if (p > 1) text += '\f';
        for (int l = 1; l <= kLinesPerPage; ++l) {
            char line[40];
            std::snprintf(line, sizeof line, "Page %03d line %02d\tfigures\r\n", p, l);
            text += line;
        }
    }
    return text;
}

enum class Device { CorePdf, QtPdf };

// In the child: prints and answers the microseconds taken, or -1.
long PrintOnce(Device device, int pages, const std::string& out) {
    TLetter letter;
    letter.SetStatus(LetterStatus::Received);
    letter.SetEntry(TAddress::kSender, std::string("bob@alpha"), std::string("Bob"), nullptr,
                    nullptr);
    letter.SetSubject("Long letter");
    letter.SetText(LetterText(pages));
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QPrinter> printer;
    if (device == Device::QtPdf) {
        static int argc = 1;
        static char name[] = "bench_print";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(out));
    }
    auto start = Clock::now();
    std::unique_ptr<TPrintFile> file = TPrintFile::Write(letter);
    if (!file) return -1;
    TPrintReport report;
    if (device == Device::CorePdf) {
        TPdfPageSink sink(out);
        if (sink.Open() != 0) return -1;
        report = PrintPages(file->Stream(), sink, nullptr);
    } else {
        TPrinterPageSink sink(*printer);
        if (!sink.Begin()) return -1;
        report = PrintPages(file->Stream(), sink, nullptr);
    }
    long us =
        long(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    if (report.outcome != PrintOutcome::Printed || report.pagesEnded + 1 != pages) {
        std::fprintf(stderr, "printed %d pages, not %d\n", report.pagesEnded + 1, pages);
        return -1;
    }
    return us;
}

struct Run {
    long us = -1;
    long maxRssKb = 0;
};

Run RunChild(Device device, int pages, const std::string& out) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        long us = PrintOnce(device, pages, out);
        if (::write(fds[1], &us, sizeof us) != sizeof us) _exit(2);
        _exit(us < 0 ? 1 : 0);
    }
    ::close(fds[1]);
    Run r;
    if (::read(fds[0], &r.us, sizeof r.us) != sizeof r.us) r.us = -1;
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r.us = -1;
    r.maxRssKb = usage.ru_maxrss;
    return r;
}

Run Measure(Device device, int pages, int runs, const std::string& out) {
    std::vector<long> times, rss;
    for (int i = 0; i < runs; ++i) {
        Run r = RunChild(device, pages, out);
        if (r.us < 0) return {};
        times.push_back(r.us);
        rss.push_back(r.maxRssKb);
    }
    std::sort(times.begin(), times.end());
    std::sort(rss.begin(), rss.end());
    return {times[times.size() / 2], rss[rss.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char dir[] = "/tmp/bench-print-XXXXXX";
    if (!::mkdtemp(dir)) return 1;
    const std::string out = std::string(dir) + "/letter.pdf";
    std::printf("letters of 20 and 200 pages (%zu and %zu bytes), median of %d runs\n",
                LetterText(20).size(), LetterText(200).size(), runs);
    int status = 0;
    for (auto [device, name] : {std::pair{Device::CorePdf, "core PDF (tarnel print)"},
                                std::pair{Device::QtPdf, "QPrinter PDF (the program)"}}) {
        Run small = Measure(device, 20, runs, out);
        Run large = Measure(device, 200, runs, out);
        if (small.us <= 0 || large.us <= 0) {
            std::printf("%s: a print failed\n", name);
            status = 1;
            continue;
        }
        double mem = double(large.maxRssKb) / double(small.maxRssKb);
        double time = double(large.us) / double(small.us);
        std::printf(
            "%-28s 20 pages: %7ld KiB %8.2f ms | 200 pages: %7ld KiB %8.2f ms | "
            "memory x%.3f (target <= 1.2), time x%.2f (target <= 11)\n",
            name, small.maxRssKb, small.us / 1000.0, large.maxRssKb, large.us / 1000.0, mem, time);
    }
    ::unlink(out.c_str());
    ::rmdir(dir);
    return status;
}
