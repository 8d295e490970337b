// The interface art of the sample data set ("art\intrface\intrface.lst" and
// its frame files), made from one table: every row is one art number with its
// file name, size, frame count, frame rate, colour and a short label. Each
// frame is a panel in the row's own colour with a border and the label drawn
// in our pixel font, so that one pixel tells which art is shown and a person
// can read it. List lines without a row are named "reserved.frm" (no file).
//
// Every feature that shows interface art adds its rows to the table in
// interface_art.cpp; an art number has one size (the largest any user needs).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct InterfaceArtRow {
    int32_t number;      // line of the list (the art id's index)
    const char* file;    // name in art\intrface\ (with ".frm")
    int32_t width;
    int32_t height;
    int32_t frames;
    int32_t fps;
    uint8_t colour;      // palette index of the panel (the sample palette's colour cube)
    const char* label;   // a few words: what the art is
    // The label in the top border instead of the middle (arts that others
    // draw text on).
    bool label_at_top = false;
};

const std::vector<InterfaceArtRow>& interface_art_table();
// The row of an art number; null when the table has none.
const InterfaceArtRow* interface_art_row(int32_t number);
// The panel colour of an art number (0 when the table has none).
uint8_t interface_art_colour(int32_t number);

// The list's text: lines 0 to the highest number, CR LF line ends.
std::string interface_art_list();
// The frame file of one row.
std::vector<unsigned char> interface_art_frame_file(const InterfaceArtRow& row);
// The list and every frame file as (path with '\', bytes).
std::vector<std::pair<std::string, std::vector<unsigned char>>> interface_art_files();
