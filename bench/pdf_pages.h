#pragma once
// The number of pages of a PDF file as pdfinfo reads it; -1 when it cannot.
#include <cstdio>
#include <string>

namespace bench {

inline int PdfPages(const std::string& pdf)
{
    const std::string command = "pdfinfo '" + pdf + "' 2>/dev/null | sed -n 's/^Pages: *//p'";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    int pages = -1;
    if (std::fscanf(p, "%d", &pages) != 1)
        pages = -1;
    pclose(p);
    return pages;
}

} // namespace bench
