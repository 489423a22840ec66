/*
 * Runs g_mime_init() behind one process-wide flag; concurrent callers wait for it.
 */
#include "mime/GMimeSupport_p.h"

#include <mutex>

namespace mime::detail {

void ensureGMimeInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

} // namespace mime::detail
