// The help library's panels ("VELTRANE.HLP", help table 4000). A window's
// panel carries the window's own number (its dialog template, or 2 for the
// main window), so that help asked for in a window shows that window's
// panel; 4100 is the general panel and 4117 the keys.
#include "platform/pm/pmres.h"

namespace {

// Adds the help texts one by one through PlatResAddHelpPanel, each with a number, a title and a
// body. The number is the only link between a window and its panel, so renumbering a dialog means
// renumbering its panel too. Bodies are adjacent literals that the compiler joins, so each piece
// has to end with its own space or line break. The key names in them are plain words that repeat
// the accelerator table of the main menu and have to be kept in step by hand.
constexpr char kMain[] =
    "The main window shows the INI file named in its title in three panes: the Applications of the file, "
    "the Keys of the selected application, and the value of the selected key as a hex dump.\n\n"
    "Select an application, then a key. Type over the hex digits or the characters of the value to change "
    "it; Update Current Key (Ctrl-G) writes the change. The Edit menu adds, replaces, renames, duplicates "
    "and deletes applications and keys; the Actions menu sizes, copies, moves, backs up and compares; "
    "Recover changes and repairs the system profiles.\n\n"
    "Drop an INI file on the window to show it.";

// Runs through PlatResources, not by a direct call. The panels are not in numeric order (13 comes
// after 4117, and 6908 after 12601), so search the whole function before giving out a new number.
void IniRegisterHelpPanels() {
  PlatResAddHelpPanel(RES_PROGRAM, 2, "Veltrane", kMain);
  // The general panel and the main window's panel share one text under two numbers, so an edit of
  // kMain changes both.
  PlatResAddHelpPanel(RES_PROGRAM, 4100, "Veltrane", kMain);
  // Unlike the other panels this one is laid out by line, with one line break per row and four
  // spaces between entries. The keys correspond to command ids in the main accelerator table: F3
  // is 62, F9 is 60 and Ctrl-F1 to Ctrl-F6 are 70 to 75.
  PlatResAddHelpPanel(RES_PROGRAM, 4117, "Keys",
                      "F1 Help    F3 Exit    F4 Refresh File    F7 User INI File    F8 System INI File\n"
                      "F9 New File    Ctrl-G Update Current Key    Ctrl-E Size of the Entire File\n"
                      "Ctrl-F1 to Ctrl-F6 Find    Ctrl-F11 Repeat Last Find\n"
                      "Ctrl Alt-F9 Options    Ctrl Alt-F10 Groups    Escape stops a running operation.");
  // 13 is the number of the About dialog and also the id of the About item in the Help menu.
  PlatResAddHelpPanel(RES_PROGRAM, 13, "About Veltrane",
                      "Shows the program's name and version. OK closes it. Escape switches the diagnostic "
                      "mode on or off; in diagnostic mode failed profile writes are retried and logged.");
  // The string dialog has a different title for each use, so this text refers to the title and
  // does not name the value.
  PlatResAddHelpPanel(RES_PROGRAM, 301, "Enter a Value",
                      "Type the text asked for in the title and press OK, or Cancel to leave it.");
  // The limits in these texts, such as 100 recalled files here and five groups per application in
  // panel 501, are only words. Changing a limit in the program does not change them.
  PlatResAddHelpPanel(RES_PROGRAM, 401, "Options",
                      "The general settings of the browser. Maximum Files to Recall sets the length of the "
                      "Recall File list (at most 100). The Ask Before boxes ask for confirmation before a "
                      "backup, a change, a deletion or a switch of the system profiles. The Show ... in "
                      "Progress boxes show a progress box while a long operation runs. Apps and Keys Alpha "
                      "sorts the lists. Fast Copy Files copies whole files directly (OS/2 2.0 only). Show "
                      "Toolbar shows the toolbar above the panes. OK stores the settings.");
  PlatResAddHelpPanel(RES_PROGRAM, 501, "Groups",
                      "A group is a named set of applications of this INI file; Size, Copy and Move offer "
                      "every group. Groups > Add Group creates a group and shows it; select the applications "
                      "that belong to it. Groups > All shows every application that is in any group. Delete "
                      "Group deletes the shown group. An application can be in at most five groups. OK writes "
                      "the groups into the file.");
  PlatResAddHelpPanel(RES_PROGRAM, 601, "Select Group",
                      "Select the group the application goes into, or Cancel.");
  // The progress box has no buttons, so Escape is the one way of stopping that this panel can
  // offer.
  PlatResAddHelpPanel(RES_PROGRAM, 701, "Working",
                      "A long operation is running. Escape stops it.");
  PlatResAddHelpPanel(RES_PROGRAM, 801, "Key Value",
                      "Type the key's value as characters or as hex digits; OK writes it.");
  PlatResAddHelpPanel(RES_PROGRAM, 901, "Copy in Progress",
                      "The copy tool is copying or moving entries between INI files. The window closes when "
                      "it ends and its result is shown.");
  // Ctrl-F11 is command 76 in the accelerator table; the same key is also named in panel 4117 and
  // in the Find menu.
  PlatResAddHelpPanel(RES_PROGRAM, 1401, "Find",
                      "Type the text or hex bytes to find, choose where to start and whether case matters, "
                      "and press OK. Repeat Last Find (Ctrl-F11) finds the next one.");
  PlatResAddHelpPanel(RES_PROGRAM, 1501, "Compare",
                      "Lists the differences between two INI or EA files at the chosen level. The list can "
                      "be written, printed, or written back as INI files.");
  // The four modes in brackets are the captions of radio buttons 1705, 1706, 1707 and 1713, and
  // Execute is button 1712. Renaming a caption in dialog 1701 means changing it here as well.
  PlatResAddHelpPanel(RES_PROGRAM, 1701, "Repair",
                      "Checks the Workplace Shell entries of the system profiles. Choose what to check and "
                      "the mode (Report Only, Ask First, Do Repair, Do Selected) and press Execute.");
  PlatResAddHelpPanel(RES_PROGRAM, 2001, "Repair Options",
                      "Which kinds of drives and errors the repair treats as errors, and whether it asks and logs.");
  PlatResAddHelpPanel(RES_PROGRAM, 3000, "EA Defaults",
                      "The default directory, log and questions of the extended attribute functions.");
  PlatResAddHelpPanel(RES_PROGRAM, 3500, "Desktop Defaults",
                      "The backup directory, the command files and the generations of the desktop backup.");
  PlatResAddHelpPanel(RES_PROGRAM, 3901, "Explain",
                      "Explains the selected entry of the Workplace Shell profiles in words.");
  PlatResAddHelpPanel(RES_PROGRAM, 10101, "Supplemental Files",
                      "The files the supplemental backup saves besides the desktop.");
  PlatResAddHelpPanel(RES_PROGRAM, 12501, "Backup Descriptions",
                      "The description of each generation of the backup archives.");
  PlatResAddHelpPanel(RES_PROGRAM, 12601, "Class List",
                      "The Workplace Shell classes that are registered; a selected class can be deregistered.");
  // The toolbar file name appears here and again in panel 6910; both have to agree.
  PlatResAddHelpPanel(RES_PROGRAM, 6908, "Toolbar Menu",
                      "Button 2 on the toolbar: Delete removes the button under the pointer; Load Default "
                      "Toolbar brings back the program's own buttons; Load Toolbar and Save Toolbar read and "
                      "write an arrangement (BRANKTLS.BAR in the current directory is used at start).");
  PlatResAddHelpPanel(RES_PROGRAM, 6909, "Load Toolbar", "Choose a saved toolbar file to load.");
  PlatResAddHelpPanel(RES_PROGRAM, 6910, "Save Toolbar",
                      "Choose the file the toolbar is saved to; BRANKTLS.BAR in the current directory is "
                      "loaded at the next start.");
  PlatResAddHelpPanel(RES_PROGRAM, 6911, "Toolbar Button",
                      "The label and picture of a toolbar button.");
}

// Has to stand after the function and the text it uses only for reading order: kMain is a
// compile-time constant, so it is ready before this object is constructed.
const PlatResources resHelpPanels(IniRegisterHelpPanels);

}  // namespace
