// Check-digit validation of card and CELESC numbers, and of the Brazilian registry numbers CPF
// (people) and CNPJ (companies).
//
// Every check trims the number, requires an exact length (or, for CPF and CNPJ, exactly the
// mask the register prints), weighs the leading characters and compares the check digits it
// derives with the last ones. Any other shape of input is simply not valid: the checks never
// fail.
#pragma once

#include <string_view>

namespace pelmudf {

// True for a sixteen-digit number whose last digit is its Luhn (modulus 10) check digit.
// Blanks around it are ignored; blanks inside it, or any non-digit, make it not valid.
bool CheckCardNumber(std::string_view number);

// True for eight digits followed by their modulus-11 check digit (weights 3 2 7 6 5 4 3 2;
// remainders 0 and 1 give 0). Blanks around it are ignored.
bool CheckCelescNumber(std::string_view number);

// True for a CPF: 11 digits, or the mask NNN.NNN.NNN-NN, whose two last digits are the
// modulus-11 check digits of the nine before them (weights 10 down to 2, then 11 down to 2;
// remainders 0 and 1 give 0). Eleven equal digits are not valid; blanks around are ignored.
bool CheckCpfNumber(std::string_view number);

// True for a CNPJ: twelve characters 0-9 or A-Z (upper case only) then two check digits, bare
// or in the mask XX.XXX.XXX/XXXX-DD. A character counts as its code minus 48 (A is 17); the
// check digits are modulus 11 with weights 5 4 3 2 9 8 7 6 5 4 3 2 and 6 5 4 3 2 9 8 7 6 5 4 3
// 2, remainders 0 and 1 giving 0. Fourteen equal characters are not valid; bytes above 127
// never are; blanks around are ignored.
bool CheckCnpjNumber(std::string_view number);

}  // namespace pelmudf
