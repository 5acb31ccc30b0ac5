#pragma once

// Text between UTF-8, as the bench holds it, and UTF-16, as the raw ODBC side passes it
// (SQL_C_WCHAR). Standard library only.

#include <cstddef>
#include <string>

std::u16string utf16(const std::string& utf8);
std::string utf8(const char16_t* text, std::size_t length);
