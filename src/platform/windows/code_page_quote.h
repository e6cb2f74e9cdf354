// The right single quotation mark in a Windows code page: pure logic over the
// code page's number, so that it is tested on every system.
#pragma once

// The bytes of the mark in that code page, zero-terminated: UTF-8 (65001)
// three bytes, the double-byte East Asian pages two, the Windows pages of
// Western, Central and Eastern Europe, Greek, Turkish, Hebrew, Arabic, Baltic,
// Vietnamese and Thai the byte 0x92; a page without the mark (the OEM pages
// such as 437 and 850) the plain apostrophe.
const char* right_quote_for_code_page(unsigned code_page);
