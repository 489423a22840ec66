/*
 * Supplies the MIME tests with message bytes, read from the test data or built in memory.
 */
#include "MimeFixtures.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace mimefixtures {

QByteArray fixture(const char *name)
{
    const QByteArray bytes =
        testsupport::readFile(testsupport::dataPath(QStringLiteral("mime/") + name));
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return bytes;
}

QByteArray crlf(QByteArray lf)
{
    // The input must hold bare LF only: an existing CRLF would become CR CR LF.
    return lf.replace("\n", "\r\n");
}

QByteArray nestedMultiparts(int depth)
{
    QByteArray bytes = "Subject: deep\n";
    for (int i = 0; i < depth; ++i)
        bytes += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i) +
                 "\"\n\n--b" + QByteArray::number(i) + "\n";
    bytes += "Content-Type: text/plain\n\ninnermost\n";
    // Closes the innermost boundary first: depth 2 ends with --b1-- and then --b0--.
    for (int i = depth - 1; i >= 0; --i)
        bytes += "--b" + QByteArray::number(i) + "--\n";
    return bytes;
}

} // namespace mimefixtures
