// check/: CHECK: the definition checker, its judgement of keys and values, and its findings.

#include "check/check_keys.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "definitions/parse_number.h"
#include "utils/strformat.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool only_blanks(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') p++;
  return *p == '\0';
}

// One integer as read with base detection, from `p` to the next "," or the end
// when `to_comma`.
number_problem_t judge_integer(const char* text, bool to_comma) {
  // An empty piece, as the second of "1,,3", fails the digit test below and is an error.
  std::string piece = to_comma ? std::string(text, strcspn(text, ",")) : std::string(text);
  const char* p = skip_control(piece.c_str());
  int32_t reads = read_integer(p);
  const char* q = p;
  if (*q == '+' || *q == '-') q++;
  number_problem_t problem;
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && isxdigit(static_cast<unsigned char>(q[2]))) {
    q += 2;
    while (isxdigit(static_cast<unsigned char>(*q))) q++;
  } else if (q[0] == '0' && is_digit(q[1])) {
    const char* d = q;
    while (is_digit(*d)) d++;
    int32_t decimal = read_decimal(p);
    // A leading 0 passes when both bases agree and nothing but blanks follows: "007" is 7 either
    // way, while "010" is 8 in octal against 10 in decimal and is an error.
    if (decimal != reads || !only_blanks(d)) {
      problem.error = true;
      problem.what = strformat("'%s' has a leading 0, which makes it octal: it reads as %d", piece.c_str(),
                               static_cast<int>(reads));
      return problem;
    }
    q = d;
  } else {
    if (!is_digit(*q)) {
      problem.error = true;
      problem.what = strformat("'%s' is not a number: it reads as %d", piece.c_str(), static_cast<int>(reads));
      return problem;
    }
    while (is_digit(*q)) q++;
  }
  if (only_blanks(q)) return problem;
  // "1,000" and "1,000,000" match, as exactly three digits follow the first comma; "1,0000" falls
  // through to the general message.
  if (!to_comma && q[0] == ',' && is_digit(q[1]) && is_digit(q[2]) && is_digit(q[3]) && !is_digit(q[4])) {
    problem.error = true;
    problem.what = strformat("'%s' holds a thousands separator: it reads as %d", piece.c_str(),
                             static_cast<int>(reads));
    return problem;
  }
  // "1.5", "1e3" and "2,5" read as their first digits; "60 km/h" only carries a unit.
  problem.error = *q == '.' || *q == ',' || *q == 'e' || *q == 'E';
  problem.what = strformat("'%s' has text after the number: it reads as %d", piece.c_str(), static_cast<int>(reads));
  return problem;
}

// One decimal of a coordinate, up to the next "," or the end.
number_problem_t judge_decimal(const char* text) {
  std::string piece(text, strcspn(text, ","));
  const char* p = skip_control(piece.c_str());
  if (*p == '+' || *p == '-') p++;
  number_problem_t problem;
  if (!is_digit(*p)) {
    problem.error = true;
    problem.what = strformat("'%s' is not a number: it reads as %d", piece.c_str(),
                             static_cast<int>(read_decimal(piece.c_str())));
    return problem;
  }
  while (is_digit(*p)) p++;
  // Stricter than for integers: a unit after the digits is an error too. A leading 0 has no rule
  // of its own, because coordinates are read as decimal.
  if (!only_blanks(p)) {
    problem.error = true;
    problem.what = strformat("'%s' has text after the number: it reads as %d", piece.c_str(),
                             static_cast<int>(read_decimal(piece.c_str())));
  }
  return problem;
}

// The key with every run of digits replaced by "#".
std::string shape_of(const std::string& key) {
  std::string s;
  for (size_t i = 0; i < key.size(); i++) {
    if (is_digit(key[i])) {
      // A run adds one mark whatever its length, so image[9] and image[10] both become image[#].
      if (s.empty() || s.back() != '#') s += '#';
    } else {
      s += key[i];
    }
  }
  return s;
}

} // namespace

number_problem_t judge_number(const char* value, key_access_kind_t kind) {
  switch (kind) {
    case key_access_kind_t::integer:
      return judge_integer(value, false);
    case key_access_kind_t::integers:
      for (const char* piece = value;;) {
        number_problem_t problem = judge_integer(piece, true);
        // The first faulty piece speaks for the whole list, so one value gives at most one
        // problem.
        if (!problem.what.empty()) return problem;
        const char* comma = strchr(piece, ',');
        if (!comma) break;
        piece = comma + 1;
      }
      return {};
    case key_access_kind_t::coord: {
      const char* comma = strchr(value, ',');
      if (!comma) return {true, strformat("'%s' is not a pair 'x,y': the default is used", value)};
      number_problem_t problem = judge_decimal(value);
      if (problem.what.empty()) problem = judge_decimal(comma + 1);
      // Looked at only when both numbers pass, so that an earlier problem is not overwritten.
      if (problem.what.empty() && strchr(comma + 1, ',')) {
        problem = {true, strformat("'%s' holds more than two numbers: only the first two are read", value)};
      }
      return problem;
    }
    case key_access_kind_t::text:
      break;
  }
  return {};
}

size_t key_distance(const std::string& a, const std::string& b, size_t limit) {
  size_t n = a.size(), m = b.size();
  // Each insertion or deletion changes the length by one, so the distance is at least the
  // difference in length.
  if ((n > m ? n - m : m - n) > limit) return limit + 1;
  // Three rows of the optimal-string-alignment table, on the stack: keys
  // longer than this are not worth a suggestion.
  constexpr size_t MAX_KEY = 127;
  // Only the length of b sets the row width; that of a just sets the number of rounds.
  if (m > MAX_KEY) return limit + 1;
  size_t rows[3][MAX_KEY + 1];
  size_t* before = rows[0];
  size_t* prev = rows[1];
  size_t* cur = rows[2];
  for (size_t j = 0; j <= m; j++) prev[j] = j;
  for (size_t i = 1; i <= n; i++) {
    cur[0] = i;
    size_t row_best = cur[0];
    for (size_t j = 1; j <= m; j++) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      // A swap goes back two rows: for "ab" and "ba" the last cell becomes before[0] + 1 = 1,
      // where the other edits give 2. The test i > 1 also keeps the first round from reading
      // `before`, which is not filled yet.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        cur[j] = std::min(cur[j], before[j - 2] + 1);
      }
      row_best = std::min(row_best, cur[j]);
    }
    // No later row can have a smaller minimum, even through a swap, so the keys are already known
    // to be too far apart.
    if (row_best > limit) return limit + 1;
    size_t* oldest = before;
    before = prev;
    prev = cur;
    cur = oldest;
  }
  // After the last rotation prev is the row for the whole of a, or the starting row when a is
  // empty. The value can be above limit + 1, so test for "too far" with > limit, not with
  // equality.
  return prev[m];
}

std::string series_end(const std::string& key, const std::vector<std::string>& absent_keys) {
  std::string shape = shape_of(key);
  if (shape.find('#') == std::string::npos) return std::string();
  for (const std::string& absent : absent_keys) {
    // The first match in list order wins: for image[5], with image[3] and then image[4] listed as
    // absent, the answer is image[3].
    if (absent != key && shape_of(absent) == shape) return absent;
  }
  return std::string();
}
