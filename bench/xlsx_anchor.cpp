// The spreadsheet yardstick of the bench: reads every row of a SQLite table
// and writes it with libxlsxwriter in constant-memory mode, typed as our
// worksheet writer types it (integers and reals as numbers, dates and
// date-times as date serials with a date format, Booleans as numbers, the
// rest as strings).
//
//   bench-xlsx DATABASE TABLE OUT.xlsx
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" into a libxlsxwriter date-time; false
// when the text is neither.
bool ParseIsoDateTime(const char* s, lxw_datetime& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  int n = std::sscanf(s, "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &sec);
  if (n != 3 && n != 6) return false;
  out = lxw_datetime{y, mo, d, h, mi, static_cast<double>(sec)};
  return true;
}

std::string QuoteIdentifier(const char* name) {
  std::string out = "\"";
  for (const char* p = name; *p; ++p) {
    out += *p;
    if (*p == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench-xlsx DATABASE TABLE OUT.xlsx\n");
    return 2;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "bench-xlsx: cannot open %s: %s\n", argv[1], sqlite3_errmsg(db));
    return 1;
  }
  std::string sql = "SELECT * FROM " + QuoteIdentifier(argv[2]);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "bench-xlsx: %s\n", sqlite3_errmsg(db));
    return 1;
  }

  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(argv[3], &options);
  if (!workbook) {
    std::fprintf(stderr, "bench-xlsx: cannot create %s\n", argv[3]);
    return 1;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
  lxw_format* dateFormat = workbook_add_format(workbook);
  format_set_num_format(dateFormat, "yyyy-mm-dd");
  lxw_format* dateTimeFormat = workbook_add_format(workbook);
  format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");

  const int columns = sqlite3_column_count(stmt);
  for (int c = 0; c < columns; ++c)
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), sqlite3_column_name(stmt, c), nullptr);

  lxw_row_t row = 1;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      auto col = static_cast<lxw_col_t>(c);
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
          worksheet_write_number(sheet, row, col, sqlite3_column_double(stmt, c), nullptr);
          break;
        case SQLITE_TEXT: {
          const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          lxw_datetime dt;
          if (ParseIsoDateTime(text, dt))
            worksheet_write_datetime(sheet, row, col, &dt,
                                     std::strlen(text) > 10 ? dateTimeFormat : dateFormat);
          else
            worksheet_write_string(sheet, row, col, text, nullptr);
          break;
        }
        default:
          break;  // Null and blobs: an empty cell
      }
    }
    ++row;
  }
  if (rc != SQLITE_DONE) {
    std::fprintf(stderr, "bench-xlsx: %s\n", sqlite3_errmsg(db));
    return 1;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  lxw_error err = workbook_close(workbook);
  if (err != LXW_NO_ERROR) {
    std::fprintf(stderr, "bench-xlsx: %s\n", lxw_strerror(err));
    return 1;
  }
  return 0;
}
