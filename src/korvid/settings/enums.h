// The value enumerations of the settings records, one byte each, numbered by position. Their
// written and accepted texts live in enums.cpp (see enum_desc.h for the facility).
//
// Sections: application; workspace, trading and connections; DOM and tape; bubble DOM; chart;
// clock and timer; the two catalogue matchers.
#pragma once

#include <cstdint>
#include <string_view>

#include "korvid/settings/enum_desc.h"

namespace korvid::settings {

// ---- Application sections ----
enum class Language : uint8_t { Ru, En, Zh, Hi };
// Unknown must stay at the index passed as the open value in enums.cpp, now 2. A scheme inserted
// before it moves both.
enum class ColorScheme : uint8_t { Dark, Graphite, Unknown };  // open: other texts -> Unknown
// A closed enumeration: a text outside its list is a read error, not a fallback to Auto.
enum class RendererBackend : uint8_t { Auto, Glow, Vulkan, Dx12, Metal };
// "unknown" is also an accepted text of its own, so a saved Unknown reads back as Unknown.
enum class ArchiveMode : uint8_t { Cache, Fetch, Unknown };  // open: other texts -> Unknown

// ---- Workspace, trading and connections ----
// The stored panel kinds: the rows of kPanelKinds (panel_kinds.h) with a stored text, in their
// order; their texts come from there. The enumerators name the kinds the records name.
enum class StoredPanelKind : uint8_t {
  // Dom to Trading each have a settings table of their own in the per-panel file.
  // panel_file_damage() in files.cpp switches on them and treats a file without the table of its
  // kind as damaged, so a new kind with its own table needs a case there.
  Dom,
  Tape,
  Chart,
  Heatmap,
  BubbleDom,
  Trading,
  // From here on the kinds have no table of their own; for them panel_file_damage() accepts a file
  // holding any of the six tables.
  Clock,
  Timer,
  Notes,
  Journal,
  Screener
};
enum class DockNodeType : uint8_t { Leaf, Tabs, Split };
enum class SplitAxis : uint8_t { Horizontal, Vertical };
// The texts of these kinds are repeated in blank_entry_array() in files.cpp, which recognises a
// connection entry written as an array by its kind. A kind added here must be added there, or the
// key texts of such entries are not blanked in a document that does not parse.
enum class ConnectionKind : uint8_t { Quik, Binance, Demo };
enum class ConnectionMarket : uint8_t { Futures, Spot };
enum class ConfirmMode : uint8_t { Always, OneClick };  // also read: "never", "oneclick"
enum class TimeInForce : uint8_t { Gtc, Ioc, Day };
enum class ProtectionUnit : uint8_t { Percent, Steps };
enum class OrderProfilePreset : uint8_t { Qscalp, Vataga, Cscalp, Simple };

// ---- DOM and tape ----
enum class DomColumnKind : uint8_t {
  // A column kind has its position in three places: here, in its text list and in
  // dom_column_kind_from_str(). Insert a new one at the same index in all three.
  Pnl,
  // "Volume5Min" is read as this value too, and is saved as "VolumeSession".
  VolumeSession,
  Delta,
  Price,
  Bid,
  Ask,
  // Read from "BookQty" or "book_qty", written as "BookQty".
  BookQty,
  TradesBid,
  TradesAsk,
  Note,
  Marked,
  Trades
};
// VolumeSession also takes in "Volume5Min", "Volume5MinAsk" and "Volume5MinBid", so the ask or bid
// side is not kept. Names shared with DomColumnKind have other numbers, Delta being 5 here and 2
// there; never cast between the two.
enum class BarMetric : uint8_t { VolumeSession, BidQty, AskQty, TradesBidVol, TradesAskVol, Delta, BookQty };
enum class ColumnDataType : uint8_t { Volume, Purchases, Sales, Count, Delta };
enum class TradesDisplay : uint8_t { Volume, Count, Both };
enum class TradesSign : uint8_t { NoSign, WithSign };
// Both comes first, so a value-initialised SideFilter lets both sides through by name, whereas in
// TradesDisplay Both is 2.
enum class SideFilter : uint8_t { Both, BidOnly, AskOnly };
enum class BarDirection : uint8_t { LeftToRight, RightToLeft };
enum class TextAlign : uint8_t { Left, Center, Right };
enum class RowHoverMode : uint8_t { None, Full, Cell, LeftEdge };
enum class VolumeDisplayMode : uint8_t { Raw, Minimize, Spaced };
enum class GroupPriceDisplay : uint8_t { Lower, Upper, Middle };
// Stored in lower case with underscores ("set_price"), unlike its neighbours in this section,
// whose texts are spelled like the enumerators.
enum class ClickTradesAction : uint8_t { Off, SetPrice, PlaceLimit };
enum class TapeColumnKind : uint8_t { Time, Price, Qty, Count };
enum class TapeFilterMode : uint8_t { Raw, Aggregated };

// ---- Bubble DOM ----
enum class BubbleScale : uint8_t { Linear, Sqrt };
// The log names are derived from the stored texts: "segoe_ui" prints as "SegoeUi".
enum class BubbleFontFamily : uint8_t { Auto, Verdana, Calibri, SegoeUi, Tahoma, TrebuchetMs };
enum class FontMode : uint8_t { Auto, Manual };
enum class PrintStyle : uint8_t { Dots, Lines, Both };
enum class PrintMarker : uint8_t { Ellipse, Rectangle };
enum class PrintSizeBase : uint8_t { Relative, Absolute };
enum class CenterMethod : uint8_t { BestPrices, LastTrade };
enum class ClusterColorMode : uint8_t { Volume, Delta, DeltaVolume };
// "never" is a value of its own here, while ConfirmMode reads the same text as OneClick.
enum class ClusterVisibility : uint8_t { Auto, Always, Never };
enum class BubbleFootprintStyle : uint8_t { Delta, Sum, BidAsk };
// Right is 0, the reverse of what TextAlign does with Left.
enum class ProfileSide : uint8_t { Right, Left };
enum class ProfileDigits : uint8_t { Off, Full, Short };
enum class OrderRuler : uint8_t { Off, Position, Orders };
// Percent is 1 and Points is 2; ProfitDisplay numbers these two the other way round.
enum class RulerMode : uint8_t { Off, Percent, Points };
enum class BigVolumeMark : uint8_t { Cap, BarColor };
enum class VolumeUnit : uint8_t { Lots, Usd };
// Steps is 0 and Percent is 1, the opposite of ProtectionUnit. Convert between them by name, since
// a cast would turn steps into percent.
enum class StopDistanceMode : uint8_t { Steps, Percent };
enum class PositionPriceMethod : uint8_t { Discount, Fair, Last };
enum class ProfitDisplay : uint8_t { Money, Points, Percent };

// ---- Chart ----
enum class ChartType : uint8_t { Candles, Bars, Line, Area, Footprint };
enum class PriceScale : uint8_t { Regular, Log, Percent };
enum class ChartTimeFormat : uint8_t { Datetime, Clock };
// The three line-like styles have separate texts: "dashed" and "dots" here, "dash" and "dot" in
// LineStyle, "lines" and "dots" in GridStyle. None of them reads the spelling of another.
enum class CrosshairStyle : uint8_t { Line, Dashed, Dots };
enum class GridStyle : uint8_t { Lines, Dots };
enum class MaKind : uint8_t { Sma, Ema };
enum class LineStyle : uint8_t { Solid, Dash, Dot };
enum class FootprintMode : uint8_t {
  FullRow,
  BidAskProfile,
  VolumeProfile,
  TradesProfile,
  DeltaProfile,
  BidAskLadder,
  PosNegDeltaProfile
};
enum class FootprintColorScheme : uint8_t {
  Solid,
  VolumeProportion,
  TradesProportion,
  BidAskVolumeProportion,
  HeatmapVolume,
  HeatmapTrades,
  HeatmapDelta,
  // None is the last value, 7, so a value-initialised scheme is Solid and not None.
  None
};
enum class FootprintContent : uint8_t {
  Volume,
  Trades,
  VolumeTrades,
  VolumeDelta,
  Delta,
  DeltaCentered,
  BidAsk,
  BidAskCentered,
  // Last here as well, at 8; the zero value is Volume.
  None
};
enum class IndicatorKind : uint8_t {
  // The order is repeated in the text list and in indicator_kind_from_str(); all three must change
  // together.
  Sma,
  Ema,
  Wma,
  Vwap,
  Bollinger,
  Donchian,
  Rsi,
  Macd,
  Atr,
  Stochastic,
  // Has three spellings: "volumeprofile" in the files, "volume_profile" as catalogue id and
  // "VolumeProfile" in the log.
  VolumeProfile,
  Volume
};
enum class IndicatorPane : uint8_t { Overlay, Pane };
enum class ProfilePeriod : uint8_t { Day, Week, Month, Session };
enum class ProfileMode : uint8_t { Range, Period };
// Bidask is stored as one word, "bidask", so its log name is "Bidask"; the BidAsk values elsewhere
// are stored as "bid_ask".
enum class ProfileType : uint8_t { Volume, Trades, Delta, Bidask };
// Full is 0 here but 1 in ProfileDigits, which has Off in front.
enum class ProfileValues : uint8_t { Full, Short };
enum class ValueAreaAlgorithm : uint8_t { Poc, Total };

// ---- Clock and timer ----
enum class ClockMode : uint8_t { Time, Sessions };
enum class ClockLook : uint8_t { Tiles, Dials };
enum class TimerMode : uint8_t { Interval, Candle };
// 67 exchange codes, "moex" (0) to "byma" (66); the codes are in enums.cpp.
enum class Exchange : uint8_t {};
// Must equal the length of the Exchange list in enums.cpp. As the type has no enumerators, valid
// values are made by casting 0 to 66; a cast 67 would print as "?".
inline constexpr uint8_t EXCHANGE_COUNT = 67;

// The parameter only selects the overload; its value is not used. The exact return type matters,
// because the SettingsEnum concept checks for it.
#define KORVID_SETTINGS_ENUM_DESC(E) const EnumDesc& enum_desc(E);
// An enumeration without a line here does not satisfy SettingsEnum, so enum_text() and its
// companions do not compile for it. Each declaration also needs its definition in enums.cpp, or
// using it fails at link time.
KORVID_SETTINGS_ENUM_DESC(Language)
KORVID_SETTINGS_ENUM_DESC(ColorScheme)
KORVID_SETTINGS_ENUM_DESC(RendererBackend)
KORVID_SETTINGS_ENUM_DESC(ArchiveMode)
KORVID_SETTINGS_ENUM_DESC(StoredPanelKind)
KORVID_SETTINGS_ENUM_DESC(DockNodeType)
KORVID_SETTINGS_ENUM_DESC(SplitAxis)
KORVID_SETTINGS_ENUM_DESC(ConnectionKind)
KORVID_SETTINGS_ENUM_DESC(ConnectionMarket)
KORVID_SETTINGS_ENUM_DESC(ConfirmMode)
KORVID_SETTINGS_ENUM_DESC(TimeInForce)
KORVID_SETTINGS_ENUM_DESC(ProtectionUnit)
KORVID_SETTINGS_ENUM_DESC(OrderProfilePreset)
KORVID_SETTINGS_ENUM_DESC(DomColumnKind)
KORVID_SETTINGS_ENUM_DESC(BarMetric)
KORVID_SETTINGS_ENUM_DESC(ColumnDataType)
KORVID_SETTINGS_ENUM_DESC(TradesDisplay)
KORVID_SETTINGS_ENUM_DESC(TradesSign)
KORVID_SETTINGS_ENUM_DESC(SideFilter)
KORVID_SETTINGS_ENUM_DESC(BarDirection)
KORVID_SETTINGS_ENUM_DESC(TextAlign)
KORVID_SETTINGS_ENUM_DESC(RowHoverMode)
KORVID_SETTINGS_ENUM_DESC(VolumeDisplayMode)
KORVID_SETTINGS_ENUM_DESC(GroupPriceDisplay)
KORVID_SETTINGS_ENUM_DESC(ClickTradesAction)
KORVID_SETTINGS_ENUM_DESC(TapeColumnKind)
KORVID_SETTINGS_ENUM_DESC(TapeFilterMode)
KORVID_SETTINGS_ENUM_DESC(BubbleScale)
KORVID_SETTINGS_ENUM_DESC(BubbleFontFamily)
KORVID_SETTINGS_ENUM_DESC(FontMode)
KORVID_SETTINGS_ENUM_DESC(PrintStyle)
KORVID_SETTINGS_ENUM_DESC(PrintMarker)
KORVID_SETTINGS_ENUM_DESC(PrintSizeBase)
KORVID_SETTINGS_ENUM_DESC(CenterMethod)
KORVID_SETTINGS_ENUM_DESC(ClusterColorMode)
KORVID_SETTINGS_ENUM_DESC(ClusterVisibility)
KORVID_SETTINGS_ENUM_DESC(BubbleFootprintStyle)
KORVID_SETTINGS_ENUM_DESC(ProfileSide)
KORVID_SETTINGS_ENUM_DESC(ProfileDigits)
KORVID_SETTINGS_ENUM_DESC(OrderRuler)
KORVID_SETTINGS_ENUM_DESC(RulerMode)
KORVID_SETTINGS_ENUM_DESC(BigVolumeMark)
KORVID_SETTINGS_ENUM_DESC(VolumeUnit)
KORVID_SETTINGS_ENUM_DESC(StopDistanceMode)
KORVID_SETTINGS_ENUM_DESC(PositionPriceMethod)
KORVID_SETTINGS_ENUM_DESC(ProfitDisplay)
KORVID_SETTINGS_ENUM_DESC(ChartType)
KORVID_SETTINGS_ENUM_DESC(PriceScale)
KORVID_SETTINGS_ENUM_DESC(ChartTimeFormat)
KORVID_SETTINGS_ENUM_DESC(CrosshairStyle)
KORVID_SETTINGS_ENUM_DESC(GridStyle)
KORVID_SETTINGS_ENUM_DESC(MaKind)
KORVID_SETTINGS_ENUM_DESC(LineStyle)
KORVID_SETTINGS_ENUM_DESC(FootprintMode)
KORVID_SETTINGS_ENUM_DESC(FootprintColorScheme)
KORVID_SETTINGS_ENUM_DESC(FootprintContent)
KORVID_SETTINGS_ENUM_DESC(IndicatorKind)
KORVID_SETTINGS_ENUM_DESC(IndicatorPane)
KORVID_SETTINGS_ENUM_DESC(ProfilePeriod)
KORVID_SETTINGS_ENUM_DESC(ProfileMode)
KORVID_SETTINGS_ENUM_DESC(ProfileType)
KORVID_SETTINGS_ENUM_DESC(ProfileValues)
KORVID_SETTINGS_ENUM_DESC(ValueAreaAlgorithm)
KORVID_SETTINGS_ENUM_DESC(ClockMode)
KORVID_SETTINGS_ENUM_DESC(ClockLook)
KORVID_SETTINGS_ENUM_DESC(TimerMode)
KORVID_SETTINGS_ENUM_DESC(Exchange)
#undef KORVID_SETTINGS_ENUM_DESC

// ---- Catalogue matchers of the columns-add dialog (lower-case ids, not the stored texts) ----
inline constexpr uint8_t ENUM_NONE = 255;
// "volume_session" -> VolumeSession ...; anything else -> ENUM_NONE.
uint8_t dom_column_kind_from_str(std::string_view id);
// "volume_profile" -> VolumeProfile ...; anything else -> ENUM_NONE.
uint8_t indicator_kind_from_str(std::string_view id);

}  // namespace korvid::settings
