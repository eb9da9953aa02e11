#pragma once
// The number texts of the harmonics add-in: one formatter for every number
// it shows (tables, plots, tool tips), and the name helpers of its files.

#include <string>
#include <string_view>

// `value` in at most |width| characters (a negative width adds no blanks,
// a positive one fills with blanks on the left). digits 0: 6 significant
// digits without trailing zeros; > 0: that many without trailing zeros;
// < 0: |digits| keeping trailing zeros. The plain form is used while it
// fits and the decimal point stays within a readable range, else the
// exponent form "1.2345e-5"; with too little room even for one digit the
// text is |width| asterisks.
std::string FormatValue(double value, int width, int digits);

// The amplitude text of the tables and plots: width -10, 5 digits.
std::string FormatAmplitude(double value);

// "Magnet.pbm" -> "Magnet": a name longer than 3 characters whose fourth
// character from the end is "." loses its last four characters.
std::string StripExtension(std::string_view name);
