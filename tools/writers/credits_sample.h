// The sample data set's "credits.txt" and "quotes.txt".
#pragma once

#include <string>

std::string credits_sample_text();
std::string quotes_sample_text();
