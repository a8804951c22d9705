# The order-confirm dialog: its drawing on its geometry (pushes only; no GL), its body, buttons,
# keys and accessibility actions over the trade entry's pending order.
korvid_library(korvid_order_confirm_draw
  SOURCES draw.cpp
  DEPS korvid_dialog_layout korvid_trading_state korvid_kit korvid_text_common korvid_render_model
  PRIVATE_DEPS fmt::fmt)

korvid_library(korvid_order_confirm
  SOURCES form.cpp a11y.cpp
  DEPS korvid_order_confirm_draw korvid_a11y korvid_dialogs_common korvid_trade_entry korvid_kit korvid_dock korvid_render_model)
