// What a user can add to a panel: the DOM column, tape column and chart indicator catalogues.
// Each lists its entries in display order, describes one, and appends a new record with its
// defaults to the matching list of a panel's settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/chart.h"
#include "korvid/settings/dom.h"
#include "korvid/settings/tape.h"

namespace korvid::ui::dialogs::columns_add {

struct CatalogItem {
  std::string id, title;
  bool header = false;  // a caption row that cannot be chosen
};

struct CatalogText {
  std::string_view title, help;
};

// The lists of one panel's settings an `add` may append to; null where the panel has none.
struct CatalogLists {
  std::vector<settings::ColumnConfig>* dom_columns = nullptr;
  std::vector<settings::TapeColumnConfig>* tape_columns = nullptr;
  std::vector<settings::IndicatorConfig>* indicators = nullptr;
};

class AddCatalog {
 public:
  virtual ~AddCatalog() = default;
  virtual std::vector<CatalogItem> items() const = 0;
  virtual CatalogText describe(const CatalogItem& item) const = 0;
  // Appends one new entry of the id's kind; nothing when the id names no kind of the catalogue
  // or the lists have none of its kind. True: appended.
  virtual bool add(const CatalogLists& lists, std::string_view id) const = 0;
  virtual std::string_view empty_text() const = 0;
  virtual std::string_view hint_text() const = 0;
};

const AddCatalog& dom_column_catalog();
const AddCatalog& tape_column_catalog();
const AddCatalog& indicator_catalog();
// The indicator catalogue when `indicators`, else the tape one for a tape target (kind 1) and
// the DOM one for any other.
const AddCatalog& catalog_for(bool indicators, uint8_t target_kind);

}  // namespace korvid::ui::dialogs::columns_add
