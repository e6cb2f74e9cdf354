#include "platform/windows/code_page_quote.h"

const char* right_quote_for_code_page(unsigned code_page) {
    switch (code_page) {
    case 65001: // UTF-8
        return "\xE2\x80\x99";
    case 950: // Big5 (Traditional Chinese)
        return "\xA1\xA6";
    case 936: // GBK (Simplified Chinese)
    case 949: // Unified Hangul (Korean)
        return "\xA1\xAF";
    case 932: // Shift JIS (Japanese)
        return "\x81\x66";
    case 874: // Thai
    case 1250:
    case 1251:
    case 1252:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258: return "\x92";
    default: return "'";
    }
}
