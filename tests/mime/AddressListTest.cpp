// Address fields split into one entry per address, as a Notes memo lists them.

#include "mime/AddressList.h"
#include "support/TestSupport.h"

namespace {

TEST(AddressListTest, OneEntryPerAddressAndNothingLost)
{
    struct Case {
        const char *field;
        QStringList expected;
    };
    const Case cases[] = {
        {"Ann <ann@example.com>, bob@example.com", {"Ann <ann@example.com>", "bob@example.com"}},
        // A comma inside a quoted display name does not split it.
        {"\"Doe, Jane\" <jane@example.com>,\"Roe, R.\" <r@example.com>",
         {"\"Doe, Jane\" <jane@example.com>", "\"Roe, R.\" <r@example.com>"}},
        // A group's members are the addressees.
        {"team: a@example.com, b@example.com;", {"a@example.com", "b@example.com"}},
        {"Jürgen Müller <j@example.de>", {"Jürgen Müller <j@example.de>"}},
        {"  ", {}},
        // Text that holds no address stays whole.
        {"undisclosed-recipients:;", {"undisclosed-recipients:;"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mime::splitAddresses(QString::fromUtf8(c.field)), c.expected) << c.field;
}

} // namespace
