/*
 * Turns an AT-SPI role number into an AX role and subrole by direct indexing in a constant table,
 * with no search and no state kept between calls. The table's rows stand in the numeric order of
 * the AtspiRole enumeration, and two compile-time checks hold it to that, so a lookup needs only a
 * bounds test. One role depends on more than its number: plain text becomes a field or an area
 * according to the single-line flag the caller passes. The window test goes through the same
 * lookup, so the table alone decides which roles count as windows.
 */
#include "platform/linux/atspi_roles.h"

#include <atspi/atspi-constants.h>

#include <iterator>
#include <string_view>

namespace tarmilo::linux_ {
namespace {

// One row of the table. The lookup never reads `atspi`: it is there so that the compile-time check
// can compare each row's role with its position. `ax` is what the lookup hands back, its subrole
// null where the AT-SPI role calls for none.
struct Correspondance {
    AtspiRole atspi;
    RoleAX ax;
};

// The one table from AT-SPI roles to AX roles and subroles.
constexpr Correspondance TABLE[] = {
    {ATSPI_ROLE_INVALID, {"AXUnknown", nullptr}},
    {ATSPI_ROLE_ACCELERATOR_LABEL, {"AXStaticText", nullptr}},
    {ATSPI_ROLE_ALERT, {"AXWindow", "AXDialog"}},
    {ATSPI_ROLE_ANIMATION, {"AXImage", nullptr}},
    {ATSPI_ROLE_ARROW, {"AXImage", nullptr}},
    {ATSPI_ROLE_CALENDAR, {"AXGroup", nullptr}},
    {ATSPI_ROLE_CANVAS, {"AXImage", nullptr}},
    {ATSPI_ROLE_CHECK_BOX, {"AXCheckBox", nullptr}},
    {ATSPI_ROLE_CHECK_MENU_ITEM, {"AXMenuItem", nullptr}},
    {ATSPI_ROLE_COLOR_CHOOSER, {"AXColorWell", nullptr}},
    {ATSPI_ROLE_COLUMN_HEADER, {"AXCell", nullptr}},
    {ATSPI_ROLE_COMBO_BOX, {"AXComboBox", nullptr}},
    {ATSPI_ROLE_DATE_EDITOR, {"AXDateField", nullptr}},
    {ATSPI_ROLE_DESKTOP_ICON, {"AXImage", nullptr}},
    {ATSPI_ROLE_DESKTOP_FRAME, {"AXGroup", nullptr}},
    {ATSPI_ROLE_DIAL, {"AXSlider", nullptr}},
    {ATSPI_ROLE_DIALOG, {"AXWindow", "AXDialog"}},
    {ATSPI_ROLE_DIRECTORY_PANE, {"AXGroup", nullptr}},
    {ATSPI_ROLE_DRAWING_AREA, {"AXImage", nullptr}},
    {ATSPI_ROLE_FILE_CHOOSER, {"AXGroup", nullptr}},
    {ATSPI_ROLE_FILLER, {"AXGroup", nullptr}},
    {ATSPI_ROLE_FOCUS_TRAVERSABLE, {"AXGroup", nullptr}},
    {ATSPI_ROLE_FONT_CHOOSER, {"AXGroup", nullptr}},
    {ATSPI_ROLE_FRAME, {"AXWindow", "AXStandardWindow"}},
    {ATSPI_ROLE_GLASS_PANE, {"AXGroup", nullptr}},
    {ATSPI_ROLE_HTML_CONTAINER, {"AXGroup", nullptr}},
    {ATSPI_ROLE_ICON, {"AXImage", nullptr}},
    {ATSPI_ROLE_IMAGE, {"AXImage", nullptr}},
    {ATSPI_ROLE_INTERNAL_FRAME, {"AXGroup", nullptr}},
    {ATSPI_ROLE_LABEL, {"AXStaticText", nullptr}},
    {ATSPI_ROLE_LAYERED_PANE, {"AXLayoutArea", nullptr}},
    {ATSPI_ROLE_LIST, {"AXList", nullptr}},
    {ATSPI_ROLE_LIST_ITEM, {"AXGroup", nullptr}},
    {ATSPI_ROLE_MENU, {"AXMenu", nullptr}},
    {ATSPI_ROLE_MENU_BAR, {"AXMenuBar", nullptr}},
    {ATSPI_ROLE_MENU_ITEM, {"AXMenuItem", nullptr}},
    {ATSPI_ROLE_OPTION_PANE, {"AXGroup", nullptr}},
    {ATSPI_ROLE_PAGE_TAB, {"AXRadioButton", "AXTabButton"}},
    {ATSPI_ROLE_PAGE_TAB_LIST, {"AXTabGroup", nullptr}},
    {ATSPI_ROLE_PANEL, {"AXGroup", nullptr}},
    {ATSPI_ROLE_PASSWORD_TEXT, {"AXTextField", "AXSecureTextField"}},
    {ATSPI_ROLE_POPUP_MENU, {"AXMenu", nullptr}},
    {ATSPI_ROLE_PROGRESS_BAR, {"AXProgressIndicator", nullptr}},
    {ATSPI_ROLE_PUSH_BUTTON, {"AXButton", nullptr}},
    {ATSPI_ROLE_RADIO_BUTTON, {"AXRadioButton", nullptr}},
    {ATSPI_ROLE_RADIO_MENU_ITEM, {"AXMenuItem", nullptr}},
    {ATSPI_ROLE_ROOT_PANE, {"AXGroup", nullptr}},
    {ATSPI_ROLE_ROW_HEADER, {"AXCell", nullptr}},
    {ATSPI_ROLE_SCROLL_BAR, {"AXScrollBar", nullptr}},
    {ATSPI_ROLE_SCROLL_PANE, {"AXScrollArea", nullptr}},
    {ATSPI_ROLE_SEPARATOR, {"AXSplitter", nullptr}},
    {ATSPI_ROLE_SLIDER, {"AXSlider", nullptr}},
    {ATSPI_ROLE_SPIN_BUTTON, {"AXIncrementor", nullptr}},
    {ATSPI_ROLE_SPLIT_PANE, {"AXSplitGroup", nullptr}},
    {ATSPI_ROLE_STATUS_BAR, {"AXGroup", "AXApplicationStatus"}},
    {ATSPI_ROLE_TABLE, {"AXTable", nullptr}},
    {ATSPI_ROLE_TABLE_CELL, {"AXCell", nullptr}},
    {ATSPI_ROLE_TABLE_COLUMN_HEADER, {"AXCell", nullptr}},
    {ATSPI_ROLE_TABLE_ROW_HEADER, {"AXCell", nullptr}},
    {ATSPI_ROLE_TEAROFF_MENU_ITEM, {"AXMenuItem", nullptr}},
    {ATSPI_ROLE_TERMINAL, {"AXTextArea", nullptr}},
    {ATSPI_ROLE_TEXT, {"AXTextArea", nullptr}},
    {ATSPI_ROLE_TOGGLE_BUTTON, {"AXCheckBox", "AXToggle"}},
    {ATSPI_ROLE_TOOL_BAR, {"AXToolbar", nullptr}},
    {ATSPI_ROLE_TOOL_TIP, {"AXHelpTag", nullptr}},
    {ATSPI_ROLE_TREE, {"AXOutline", nullptr}},
    {ATSPI_ROLE_TREE_TABLE, {"AXOutline", nullptr}},
    {ATSPI_ROLE_UNKNOWN, {"AXUnknown", nullptr}},
    {ATSPI_ROLE_VIEWPORT, {"AXGroup", nullptr}},
    {ATSPI_ROLE_WINDOW, {"AXWindow", "AXFloatingWindow"}},
    {ATSPI_ROLE_EXTENDED, {"AXUnknown", nullptr}},
    {ATSPI_ROLE_HEADER, {"AXGroup", "AXLandmarkBanner"}},
    {ATSPI_ROLE_FOOTER, {"AXGroup", "AXLandmarkContentInfo"}},
    {ATSPI_ROLE_PARAGRAPH, {"AXGroup", nullptr}},
    {ATSPI_ROLE_RULER, {"AXRuler", nullptr}},
    {ATSPI_ROLE_APPLICATION, {"AXApplication", nullptr}},
    {ATSPI_ROLE_AUTOCOMPLETE, {"AXComboBox", nullptr}},
    {ATSPI_ROLE_EDITBAR, {"AXTextField", nullptr}},
    {ATSPI_ROLE_EMBEDDED, {"AXGroup", nullptr}},
    {ATSPI_ROLE_ENTRY, {"AXTextField", nullptr}},
    {ATSPI_ROLE_CHART, {"AXImage", nullptr}},
    {ATSPI_ROLE_CAPTION, {"AXStaticText", nullptr}},
    {ATSPI_ROLE_DOCUMENT_FRAME, {"AXWebArea", nullptr}},
    {ATSPI_ROLE_HEADING, {"AXHeading", nullptr}},
    {ATSPI_ROLE_PAGE, {"AXGroup", nullptr}},
    {ATSPI_ROLE_SECTION, {"AXGroup", nullptr}},
    {ATSPI_ROLE_REDUNDANT_OBJECT, {"AXUnknown", nullptr}},
    {ATSPI_ROLE_FORM, {"AXGroup", "AXLandmarkForm"}},
    {ATSPI_ROLE_LINK, {"AXLink", nullptr}},
    {ATSPI_ROLE_INPUT_METHOD_WINDOW, {"AXWindow", "AXFloatingWindow"}},
    {ATSPI_ROLE_TABLE_ROW, {"AXRow", "AXTableRow"}},
    {ATSPI_ROLE_TREE_ITEM, {"AXRow", "AXOutlineRow"}},
    {ATSPI_ROLE_DOCUMENT_SPREADSHEET, {"AXGroup", "AXDocument"}},
    {ATSPI_ROLE_DOCUMENT_PRESENTATION, {"AXGroup", "AXDocument"}},
    {ATSPI_ROLE_DOCUMENT_TEXT, {"AXGroup", "AXDocument"}},
    {ATSPI_ROLE_DOCUMENT_WEB, {"AXWebArea", nullptr}},
    {ATSPI_ROLE_DOCUMENT_EMAIL, {"AXGroup", "AXDocument"}},
    {ATSPI_ROLE_COMMENT, {"AXGroup", nullptr}},
    {ATSPI_ROLE_LIST_BOX, {"AXList", nullptr}},
    {ATSPI_ROLE_GROUPING, {"AXGroup", nullptr}},
    {ATSPI_ROLE_IMAGE_MAP, {"AXImage", nullptr}},
    {ATSPI_ROLE_NOTIFICATION, {"AXGroup", "AXApplicationAlert"}},
    {ATSPI_ROLE_INFO_BAR, {"AXGroup", "AXApplicationStatus"}},
    {ATSPI_ROLE_LEVEL_BAR, {"AXLevelIndicator", nullptr}},
    {ATSPI_ROLE_TITLE_BAR, {"AXGroup", nullptr}},
    {ATSPI_ROLE_BLOCK_QUOTE, {"AXGroup", nullptr}},
    {ATSPI_ROLE_AUDIO, {"AXGroup", "AXAudio"}},
    {ATSPI_ROLE_VIDEO, {"AXGroup", "AXVideo"}},
    {ATSPI_ROLE_DEFINITION, {"AXGroup", "AXDefinition"}},
    {ATSPI_ROLE_ARTICLE, {"AXGroup", "AXDocumentArticle"}},
    {ATSPI_ROLE_LANDMARK, {"AXGroup", "AXLandmarkRegion"}},
    {ATSPI_ROLE_LOG, {"AXGroup", "AXApplicationLog"}},
    {ATSPI_ROLE_MARQUEE, {"AXGroup", "AXApplicationMarquee"}},
    {ATSPI_ROLE_MATH, {"AXGroup", "AXDocumentMath"}},
    {ATSPI_ROLE_RATING, {"AXSlider", "AXRatingIndicator"}},
    {ATSPI_ROLE_TIMER, {"AXGroup", "AXApplicationTimer"}},
    {ATSPI_ROLE_STATIC, {"AXStaticText", nullptr}},
    {ATSPI_ROLE_MATH_FRACTION, {"AXGroup", nullptr}},
    {ATSPI_ROLE_MATH_ROOT, {"AXGroup", nullptr}},
    {ATSPI_ROLE_SUBSCRIPT, {"AXGroup", nullptr}},
    {ATSPI_ROLE_SUPERSCRIPT, {"AXGroup", nullptr}},
    {ATSPI_ROLE_DESCRIPTION_LIST, {"AXList", "AXDescriptionList"}},
    {ATSPI_ROLE_DESCRIPTION_TERM, {"AXGroup", "AXTerm"}},
    {ATSPI_ROLE_DESCRIPTION_VALUE, {"AXGroup", "AXDescription"}},
    {ATSPI_ROLE_FOOTNOTE, {"AXGroup", nullptr}},
    {ATSPI_ROLE_CONTENT_DELETION, {"AXGroup", "AXDeleteStyleGroup"}},
    {ATSPI_ROLE_CONTENT_INSERTION, {"AXGroup", "AXInsertStyleGroup"}},
    {ATSPI_ROLE_MARK, {"AXGroup", "AXHighlight"}},
    {ATSPI_ROLE_SUGGESTION, {"AXGroup", "AXSuggestion"}},
    {ATSPI_ROLE_PUSH_BUTTON_MENU, {"AXMenuButton", nullptr}},
};

// ATSPI_ROLE_LAST_DEFINED closes the enumeration, which starts at 0, so its value is the number of
// roles before it. Building against libatspi headers that define more or fewer roles stops here
// until the table is brought level. The order check below cannot replace this one: it looks only
// at rows that exist, so a table short of its last rows would still pass it.
static_assert(std::size(TABLE) == ATSPI_ROLE_LAST_DEFINED, "every AT-SPI role has its line");

// Compares each row's role with the row's own index, and is constexpr so that the static_assert
// after it can run it during compilation. Were the rows for ALERT (2) and ANIMATION (3) swapped,
// row 2 would hold 3 and the result would be false. A row left out in the middle shifts all those
// after it and is caught in the same way.
constexpr bool tableDansLOrdre() {
    for (size_t i = 0; i < std::size(TABLE); ++i)
        if (TABLE[i].atspi != static_cast<AtspiRole>(i)) return false;
    return true;
}
static_assert(tableDansLOrdre(), "the table is indexed by role number");

}  // namespace

// The strings returned are literals, so the pointers stay valid for the whole run and the caller
// frees nothing. For example, role 23 (ATSPI_ROLE_FRAME) reads row 23 and gives AXWindow with
// AXStandardWindow.
RoleAX roleAX(uint32_t role, bool uneLigne) {
    // A number beyond the table, such as a role defined after these headers, gets the same answer
    // as ATSPI_ROLE_UNKNOWN instead of a read past the end. As `role` is unsigned, this single
    // comparison covers both ends of the range.
    if (role >= std::size(TABLE)) return {"AXUnknown", nullptr};
    // The row for ATSPI_ROLE_TEXT says AXTextArea, which holds for multi-line text only, so the
    // single-line case has to be answered before the table is read. Other roles ignore the flag:
    // ATSPI_ROLE_ENTRY is an AXTextField either way.
    if (role == ATSPI_ROLE_TEXT && uneLigne) return {"AXTextField", nullptr};
    return TABLE[role].ax;
}

// Wrapping the role in a string_view compares the characters; a bare == between the two pointers
// would depend on whether equal literals share an address. The view needs a non-null role, which
// each path of `roleAX` provides. Passing false loses nothing, since the flag only chooses between
// two text roles. Dialogs and alerts count as windows here, while ATSPI_ROLE_INTERNAL_FRAME, an
// AXGroup in the table, does not.
bool estFenetre(uint32_t role) { return std::string_view(roleAX(role, false).role) == "AXWindow"; }

}  // namespace tarmilo::linux_
