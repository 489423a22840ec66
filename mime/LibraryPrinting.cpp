// The program's own printf, puts and putchar, and the fortified printf the compiler
// writes for it: the dynamic linker binds every library's calls to the program's
// definitions first, so libytnef's printing comes here. Outside a CapturedPrinting they
// do what the C library's do, on the same stream and under its lock.

// This file defines printf and putchar: the C library's headers must not define them
// inline too, as they do for a fortified or an optimised build.
#undef _FORTIFY_SOURCE
#ifndef __NO_INLINE__
#define __NO_INLINE__ 1
#endif

#include "mime/LibraryPrinting_p.h"

#include <cstdarg>
#include <cstdio>

extern "C" int __vfprintf_chk(FILE *stream, int flag, const char *format, va_list args);

namespace {

thread_local bool t_capturing = false;
thread_local QByteArray t_words;
constexpr qsizetype kMostWords = 1024;

int keep(const char *format, va_list args)
{
    char line[256];
    const int n = std::vsnprintf(line, sizeof line, format, args);
    if (t_words.size() < kMostWords)
        t_words += line;
    return n;
}

} // namespace

extern "C" {

int __printf_chk(int flag, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = t_capturing ? keep(format, args) : __vfprintf_chk(stdout, flag, format, args);
    va_end(args);
    return n;
}

int printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = t_capturing ? keep(format, args) : std::vfprintf(stdout, format, args);
    va_end(args);
    return n;
}

int puts(const char *text)
{
    if (t_capturing) {
        if (t_words.size() < kMostWords)
            t_words.append(text).append('\n');
        return 1;
    }
    flockfile(stdout);
    int result = fputs_unlocked(text, stdout) == EOF ? EOF : 1;
    if (result != EOF && fputc_unlocked('\n', stdout) == EOF)
        result = EOF;
    funlockfile(stdout);
    return result;
}

int putchar(int c)
{
    if (t_capturing) {
        if (t_words.size() < kMostWords)
            t_words.append(char(c));
        return static_cast<unsigned char>(c);
    }
    return std::fputc(c, stdout);
}

} // extern "C"

namespace mime::detail {

CapturedPrinting::CapturedPrinting()
{
    t_words.clear();
    t_capturing = true;
}

CapturedPrinting::~CapturedPrinting()
{
    t_capturing = false;
}

QByteArray CapturedPrinting::words() const
{
    return t_words;
}

} // namespace mime::detail
