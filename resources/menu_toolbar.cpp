// Menu 12804, the toolbar's default template: one item per button, its
// text "#label#bitmap" (the pictures are bitmaps 12700 to 12739).
#include "platform/pm/pmres.h"

namespace {

// Turns a fixed table of command ids and texts into a flat menu with no submenus, one item per
// table row in the same order. Many ids are those of main menu items, such as 43 for Repair and 14
// for Options, so the button and the menu item stand for the same command. Others, such as 12810
// and 13001, do not occur in the main menu.
void IniRegisterToolbarTemplate() {
  struct Button {
    USHORT id;
    const char* text;
  };
  // Label and picture number are packed into one string: "#Repair#12735" means the label Repair
  // and bitmap 12735. A label therefore cannot contain the # sign itself. The forty rows use each
  // bitmap from 12700 to 12739 exactly once.
  static const Button buttons[] = {
      {13001, "#Uninstall Def.#12738"}, {13002, "#Uninstall#12739"},     {43, "#Repair#12735"},
      {3402, "#Back Desk#12706"},       {3421, "#Class List#12707"},     {3416, "#WPS Obj#12708"},
      {3422, "#Select Obj#12737"},      {3408, "#Port Back#12709"},      {3410, "#Port Rest#12710"},
      {12810, "#Compare#12704"},        {12811, "#Copy#12705"},          {1200, "#Move#12729"},
      {3401, "#Desk Def#12730"},        {2100, "#EA Def#12731"},         {3409, "#Port Def#12732"},
      {95, "#Rep Opt#12733"},           {14, "#Options#12734"},          {3411, "#Sup Files#12736"},
      {3412, "#Sup Back#12714"},        {3415, "#Sup Rest#12715"},       {12820, "#EA View#12725"},
      {12821, "#EA Compare#12716"},     {12822, "#EA Copy#12717"},       {12823, "#EA Comp to Save#12718"},
      {12824, "#EA Delete#12719"},      {12825, "#EA Join#12720"},       {12826, "#EA Move#12721"},
      {12827, "#EA Save#12722"},        {12828, "#EA Split#12723"},      {12829, "#EA Test#12724"},
      {20, "#Help#12726"},              {93, "#Make Write#12727"},       {94, "#Test Write#12728"},
      {3406, "#Rest Dir#12711"},        {3405, "#Rest ID#12712"},        {3407, "#Rest INI#12713"},
      {12813, "#Backup INI#12703"},     {3418, "#Desk Desc#12700"},      {3420, "#Port Desc#12701"},
      {3419, "#Sup Desc#12702"},
  };
  ResMenu menu;
  menu.id = 12804;
  // The items stay MIS_TEXT although they stand for pictures, because the bitmap number travels
  // inside the text.
  for (const Button& b : buttons) menu.items.push_back({b.text, b.id, MIS_TEXT, 0, {}});
  PlatResAddMenu(RES_PROGRAM, menu);
}

const PlatResources resToolbarTemplate(IniRegisterToolbarTemplate);

}  // namespace
