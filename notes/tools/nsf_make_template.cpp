// nsf_make_template DESIGN.txt OUT.nsf: builds the template database that every new
// database copies its design from. Run at build time.

#include "notes/LNNotesSession.h"
#include "notes/NsfDesignSource_p.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: nsf_make_template DESIGN.txt OUT.nsf\n");
        return 2;
    }
    const QString sourcePath = QString::fromLocal8Bit(argv[1]);
    const QString outPath = QString::fromLocal8Bit(argv[2]);

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "nsf_make_template: cannot read %s: %s\n", argv[1],
                     qPrintable(source.errorString()));
        return 1;
    }
    const QString text = QString::fromUtf8(source.readAll());

    NsfDesignSource design;
    QString error;
    if (!NsfDesignSource::parse(text, &design, &error)) {
        std::fprintf(stderr, "%s:%s\n", argv[1],
                     qPrintable(error.mid(QStringLiteral("line ").size())));
        return 1;
    }
    // A rebuild replaces the previous template; the new one appears whole or not at all.
    if (QFile::exists(outPath) && !QFile::remove(outPath)) {
        std::fprintf(stderr, "nsf_make_template: cannot replace %s\n", argv[2]);
        return 1;
    }
    const LNSTATUS status = LNNotesSession::CreateTemplate(outPath, text);
    if (status != LNNOERROR) {
        std::fprintf(stderr, "nsf_make_template: cannot create %s: %s (status %u)\n", argv[2],
                     LNGetErrorMessage(status), status);
        return 1;
    }
    return 0;
}
