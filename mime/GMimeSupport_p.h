#pragma once

// Private to mime/: the only header that names GMime types. Included by .cpp files of
// this folder, never by a public header.

#include <QtGlobal>

#include <gmime/gmime.h>

#include <memory>

namespace mime::detail {

/// Initialises GMime once per process; safe to call from any thread, any number of times.
void ensureGMimeInitialised();

struct GObjectUnref {
    void operator()(gpointer object) const noexcept
    {
        if (object)
            g_object_unref(object);
    }
};

/// Owning reference to a GObject (GMimeParser, GMimeStream, GMimeObject ...).
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

/// A GByteArray whose data is borrowed memory: GMime's memory stream reads the bytes in
/// place, nothing is copied, and the memory is not freed with the array.
class BorrowedByteArray {
public:
    BorrowedByteArray(const char *data, qsizetype size) : m_array(g_byte_array_new())
    {
        m_array->data = reinterpret_cast<guint8 *>(const_cast<char *>(data));
        m_array->len = static_cast<guint>(size);
    }
    ~BorrowedByteArray()
    {
        m_array->data = nullptr;
        m_array->len = 0;
        g_byte_array_free(m_array, TRUE);
    }
    BorrowedByteArray(const BorrowedByteArray &) = delete;
    BorrowedByteArray &operator=(const BorrowedByteArray &) = delete;

    GByteArray *get() const { return m_array; }

private:
    GByteArray *m_array;
};

} // namespace mime::detail
