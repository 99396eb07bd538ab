// How an answer text becomes the one JavaScript string argument of the page's answer
// function: the script is `<script>("<escaped answer>")`.
//
// Safe from any thread.
#pragma once

#include <string>

// The answer as it goes between the double quotes: every line feed and carriage return
// removed; every backslash and double quote preceded by a backslash; U+2028, U+2029 and
// U+0000 written as \u2028, \u2029 and \u0000; a surrogate without its partner replaced
// by U+FFFD. Every other unit is kept, so the page's function receives the answer itself
// (less its line breaks). One pass: time and memory grow linearly with the answer.
std::wstring EscapeAnswer(const std::wstring& answer);
