// Check-digit validation of card and CELESC numbers.
//
// Both checks trim the number, require an exact length, weigh the leading digits and compare
// the check digit they derive, as text, with the last character. Any other shape of input is
// simply not valid: the checks never fail.
#pragma once

#include <string_view>

namespace pelmudf {

// True for a sixteen-digit number whose last digit is its Luhn (modulus 10) check digit.
// Blanks around it are ignored; blanks inside it, or any non-digit, make it not valid.
bool CheckCardNumber(std::string_view number);

// True for eight digits followed by their modulus-11 check digit (weights 3 2 7 6 5 4 3 2;
// remainders 0 and 1 give 0). Blanks around it are ignored.
bool CheckCelescNumber(std::string_view number);

}  // namespace pelmudf
