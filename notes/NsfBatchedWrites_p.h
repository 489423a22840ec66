#pragma once

/// @short An SQLite file layer for the writing connection that hands the operating
/// system the writes of one commit as a few large writes instead of two per page.
///
/// A commit in write-ahead-log mode writes every page it touches as a frame header and
/// the page, each its own system call; a checkpoint then writes the pages into the file
/// one call each. Here the writes to the log and to the database file are gathered
/// while they follow one another in the file and handed on:
/// - at the end of the last frame of a commit, before SQLite publishes the commit to
///   readers and before the commit returns, so a saved note is with the operating
///   system exactly as before (it survives a killed process);
/// - before every other call on the file (sync, read, size, truncate, lock, close, ...),
///   so nothing is ever read or synced behind a pending write;
/// - when a write does not follow the gathered ones, or the gathered bytes reach a bound.
/// The files written are byte for byte what SQLite would have written itself.
namespace nsfsql {

/// The name of the layer, registered on first use (not as the default). Null when it
/// could not be registered: then the connection opens with SQLite's own layer.
const char *batchedWritesVfs();

} // namespace nsfsql
