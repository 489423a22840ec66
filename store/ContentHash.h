#pragma once

#include <QByteArray>

/// The SHA-256 of bytes, 32 bytes long. Every message of a run is hashed, so this uses
/// the system's crypto library, which uses the processor's SHA instructions where it
/// has them (several times Qt's portable code).
QByteArray contentSha256(const QByteArray &bytes);
