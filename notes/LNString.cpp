/*
 * The QString is wrapped without conversion, so non-ASCII characters survive.
 */
#include "notes/LNString.h"

LNString LNStringTranslate(const QString &text, LNCHARSET)
{
    return LNString(text);
}
