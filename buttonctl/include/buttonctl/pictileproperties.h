#pragma once
// Pictile's named values and its one table of properties.
#include "host/dispatch.h"
#include "host/variant.h"

#include <cstdint>

namespace pictile {

// The values are what the automation surface carries and the saved state
// holds; any other 16-bit value may be assigned and is kept as it is.
enum class ButtonState : std::int16_t {
    Up = 0,
    Down = 1,        // pressed, pointer inside
    Highlighted = 2, // pointer over the button
    Disabled = 3,    // the disabled look
    Checked = 4,
    DownOutside = 5,  // pressed, pointer outside
    Hidden = 6,       // only the background is drawn; assigning it saves the state before
    RestoreSaved = 7, // only a command: assigning it restores the state saved by Hidden
};

enum class ButtonType : std::int16_t {
    Picture = 0,
    PushButton = 1,    // a drawn 3-D frame, no picture
    FramedPicture = 2, // highlight and pressed looks are frames around the whole control
    PictureOnly = 3,   // no caption; frames around the picture
};

enum class TextPosition : std::int16_t { Top = 0, Centre = 1, Bottom = 2, Custom = 3 };

enum class TextAlignment : std::int16_t { Left = 0, Centred = 1, Right = 2 }; // others align left

// The font of a new instance: MS Sans Serif, 8 pt, weight 400, character set 0.
host::FontPtr defaultFont();

} // namespace pictile

// Every property of the control, once, in dispatch order:
//   X(Kind, Name, DispId, Type, QtType, New, Saved, Effect)
// Type is the value in the control's C++ interface, QtType its Qt property's
// type; New is the value of a new instance; Saved the position in the saved
// state (0: not saved; 26 and 27 are the extent, 28 on the framework's
// block); Effect the hook that runs when the property is assigned (stores
// the value and does what assigning it does).
// Kind: Value       a value the control keeps, with a Qt property
//       Picture     a picture slot (slot = DispId - PictureUp), with a Qt property
//       Edge        an edge of the caption rectangle: exchanged as 32 bits while
//                   the type description says 16; not saved, Qt property not stored
//       Undescribed a Value the type description (and Qt Designer) leaves out
//       NoQt        a Value whose Qt property is the widget's own
//       Constant    read-only, always New
#define PICTILE_PROPERTIES(X)                                                                                          \
    X(Value, State, 1, pictile::ButtonState, int, pictile::ButtonState::Up, 11, assignState)                           \
    X(Edge, TextLeft, 2, int, int, 0, 0, assignEdge)                                                                   \
    X(Edge, TextTop, 3, int, int, 0, 0, assignEdge)                                                                    \
    X(Edge, TextWidth, 4, int, int, 0, 0, assignEdge)                                                                  \
    X(Edge, TextHeight, 5, int, int, 0, 0, assignEdge)                                                                 \
    X(Value, StretchType, 6, std::int16_t, int, 0, 9, redraw)                                                          \
    X(Value, Transparent, 7, bool, bool, true, 8, redraw)                                                              \
    X(Picture, PictureUp, 8, host::PicturePtr, QPixmap, {}, 1, assignPicture)                                          \
    X(Picture, PictureDown, 9, host::PicturePtr, QPixmap, {}, 2, assignPicture)                                        \
    X(Picture, PictureHighlight, 10, host::PicturePtr, QPixmap, {}, 3, assignPicture)                                  \
    X(Picture, PictureDisabled, 11, host::PicturePtr, QPixmap, {}, 4, assignPicture)                                   \
    X(Picture, PictureChecked, 12, host::PicturePtr, QPixmap, {}, 5, assignPicture)                                    \
    X(Value, TextPosition, 13, pictile::TextPosition, int, pictile::TextPosition::Bottom, 22, redraw)                  \
    X(Value, TextAlignment, 14, pictile::TextAlignment, int, pictile::TextAlignment::Centred, 23, redraw)              \
    X(Value, OffsetTextDown, 15, bool, bool, false, 20, store)                                                         \
    X(Value, DisplayPicture, 16, bool, bool, true, 19, redraw)                                                         \
    X(Value, HighlightText, 17, bool, bool, false, 18, store)                                                          \
    X(Value, ClickableText, 18, bool, bool, false, 17, store)                                                          \
    X(Value, DropShadow, 19, bool, bool, true, 21, redrawModified)                                                     \
    X(Value, HighlightColor, 20, host::Color, QColor, host::Color{0x00FF0000}, 15, redrawModified)                     \
    X(Value, ShadowColor, 21, host::Color, QColor, host::Color{0x00404040}, 14, redrawModified)                        \
    X(Value, CheckedColor, 22, host::Color, QColor, host::Color{0x000000FF}, 16, redrawModified)                       \
    X(Value, ButtonLeft, 23, std::int32_t, int, -1, 24, assignPosition)                                                \
    X(Value, ButtonTop, 24, std::int32_t, int, -1, 25, assignPosition)                                                 \
    X(Value, PaintPalette, 25, std::int16_t, int, 0, 12, redraw)                                                       \
    X(Value, ButtonType, 26, pictile::ButtonType, int, pictile::ButtonType::Picture, 10, applyPreset)                  \
    X(Value, WrapText, 27, bool, bool, false, 0, modified)                                                             \
    X(Undescribed, HitWholeButton, 28, bool, bool, false, 0, modified)                                                 \
    X(Value, Appearance, host::dispid::Appearance, std::int16_t, int, 0, 28, redrawModified)                           \
    X(Value, BorderStyle, host::dispid::BorderStyle, std::int16_t, int, 0, 29, assignBorderStyle)                      \
    X(NoQt, Enabled, host::dispid::Enabled, bool, bool, true, 30, redrawModified)                                      \
    X(Constant, ReadyState, host::dispid::ReadyState, std::int32_t, int, 4, 0, store) /* complete */                   \
    X(Value, ForeColor, host::dispid::ForeColor, host::Color, QColor, host::Color{0x80000012}, 31, redrawModified)     \
    X(Value, Font, host::dispid::Font, host::FontPtr, QFont, pictile::defaultFont(), 6, assignFont)                    \
    X(Value, BackColor, host::dispid::BackColor, host::Color, QColor, host::Color{0x00FF00FF}, 13, redraw)             \
    X(Value, Text, host::dispid::Text, std::u16string, QString, u"Label", 7, redraw)
