#pragma once
// The labels of the program's five windows: the names the configuration,
// the command table's callers, window operations and events use for them.
namespace morvi {

inline constexpr char kMainWindow[] = "main";
inline constexpr char kOverlayWindow[] = "overlay";
inline constexpr char kTradeWindow[] = "trade";
inline constexpr char kPriceWindow[] = "price";
inline constexpr char kToastWindow[] = "toast";

}  // namespace morvi
