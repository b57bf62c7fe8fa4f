// Reads a Paradox table back with pxlib's own reader: every field of every
// record as text ("NULL" for a blank field, hex for bytes and blobs).
//
// Two faults of the pxlib this system builds on are worked around here, in
// the reader only: it crashes opening any blob file of whole 4 KB blocks (as
// the format wants them), so it is given a copy with one byte more, which
// makes it skip the block scan it crashes in; and it reads a blank long
// integer, date or time as a value, so blanks (all zero bytes) are told by
// the bytes themselves.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korvanta/Streams.h"
#include "korvanta/SysUtils.h"

extern "C" {
#include <paradox.h>
}

namespace kvt::test {

struct ParadoxTable {
  std::vector<std::string> fields;  // "Name:type:length:decimals"
  std::vector<std::vector<std::string>> rows;
};

inline std::string Hex(const char* p, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += IntToHex(static_cast<unsigned char>(p[i]), 2);
  return out;
}

inline ParadoxTable ReadParadox(const std::string& file, const std::string& blobFile = "") {
  ParadoxTable t;
  pxdoc_t* px = PX_new();
  if (PX_open_file(px, file.c_str()) < 0) throw Exception("pxlib cannot open " + file);
  std::string copy;
  if (!blobFile.empty()) {
    copy = blobFile + ".read";
    WriteFileBytes(copy, ReadFileBytes(blobFile) + '\0');
    if (PX_set_blob_file(px, copy.c_str()) < 0) throw Exception("pxlib cannot open " + copy);
  }
  // Texts pxlib hands out are its allocations: copied, then freed through it.
  auto take = [px](char* p) {
    std::string copy = p ? p : "";
    if (p) px->free(px, p);
    return copy;
  };
  const int n = PX_get_num_fields(px);
  for (int i = 0; i < n; ++i) {
    pxfield_t* f = PX_get_field(px, i);
    t.fields.push_back(std::string(f->px_fname) + ":" + std::to_string(f->px_ftype) + ":" +
                       std::to_string(f->px_flen) + ":" + std::to_string(f->px_fdc));
  }
  std::vector<char> rec(static_cast<std::size_t>(PX_get_recordsize(px)));
  for (int r = 0; r < PX_get_num_records(px); ++r) {
    if (!PX_get_record(px, r, rec.data())) throw Exception("pxlib cannot read a record");
    std::vector<std::string> row;
    int off = 0;
    for (int i = 0; i < n; ++i) {
      pxfield_t* f = PX_get_field(px, i);
      char* d = rec.data() + off;
      off += f->px_flen;
      bool blank = true;
      for (int k = 0; k < f->px_flen; ++k) blank = blank && d[k] == 0;
      if (blank) {
        row.push_back("NULL");
        continue;
      }
      char buf[64];
      char* s = nullptr;
      long l;
      short sh;
      double v;
      char b;
      int mod, size;
      switch (f->px_ftype) {
        case pxfAlpha:
          PX_get_data_alpha(px, d, f->px_flen, &s);
          row.push_back(take(s));
          break;
        case pxfShort:
          PX_get_data_short(px, d, f->px_flen, &sh);
          row.push_back(std::to_string(sh));
          break;
        case pxfLong: case pxfAutoInc:
          PX_get_data_long(px, d, f->px_flen, &l);
          row.push_back(std::to_string(l));
          break;
        case pxfDate:
          PX_get_data_long(px, d, f->px_flen, &l);
          row.push_back(take(PX_date2string(px, l, "Y-m-d")));
          break;
        case pxfTime:
          PX_get_data_long(px, d, f->px_flen, &l);
          std::snprintf(buf, sizeof buf, "%s.%03ld", take(PX_time2string(px, l, "H:i:s")).c_str(),
                        l % 1000);
          row.push_back(buf);
          break;
        case pxfTimestamp:
          PX_get_data_double(px, d, f->px_flen, &v);
          std::snprintf(buf, sizeof buf, "%s.%03d", take(PX_timestamp2string(px, v, "Y-m-d H:i:s")).c_str(),
                        static_cast<int>(std::fmod(v, 1000.0)));
          row.push_back(buf);
          break;
        case pxfNumber: case pxfCurrency:
          PX_get_data_double(px, d, f->px_flen, &v);
          std::snprintf(buf, sizeof buf, "%.17g", v);
          row.push_back(buf);
          break;
        case pxfLogical:
          PX_get_data_byte(px, d, f->px_flen, &b);
          row.push_back(b ? "T" : "F");
          break;
        case pxfBCD:
          PX_get_data_bcd(px, reinterpret_cast<unsigned char*>(d), f->px_fdc, &s);
          row.push_back(s ? take(s) : "?");
          break;
        case pxfBytes:
          row.push_back(Hex(d, f->px_flen));
          break;
        case pxfGraphic:
          if (PX_get_data_graphic(px, d, f->px_flen, &mod, &size, &s) > 0) {
            row.push_back(Hex(s, size));
            px->free(px, s);
          } else
            row.push_back("unreadable");
          break;
        default:
          if (PX_get_data_blob(px, d, f->px_flen, &mod, &size, &s) > 0) {
            row.push_back(Hex(s, size));
            px->free(px, s);
          } else
            row.push_back("unreadable");
      }
    }
    t.rows.push_back(row);
  }
  PX_close(px);
  PX_delete(px);
  if (!copy.empty()) DeleteFile(copy);
  return t;
}

}  // namespace kvt::test
