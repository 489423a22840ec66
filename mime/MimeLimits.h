#pragma once

#include <QtGlobal>

/// Limits that keep a hostile message from costing unbounded time, memory or stack.
/// A message that exceeds one is read up to the point where it does; wasTruncated() says so.
namespace mime::limits {

/// Containers (multiparts, enclosed messages) above a part. Real mail rarely nests ten
/// deep; the parser's cost per line grows with the depth.
inline constexpr int kMaxNestingDepth = 50;

/// Parts of one message, containers included (the parser spends about 1.3 KB on each).
inline constexpr int kMaxParts = 10000;

/// Header fields of one message, all parts together (about 0.5 KB each once parsed).
inline constexpr int kMaxHeaderFields = 50000;

} // namespace mime::limits
