#ifndef AM_MAINMENUINTERFACE_H
#define AM_MAINMENUINTERFACE_H

// The application manager's door to the phone's main menu (home screen).
// ShowMainMenu() sends "ShowMainMenu()" on the QCop channel "EZX/AM" and
// returns at once; whoever owns that channel brings the menu up. It returns
// false, and sends nothing, when nobody holds the channel (no main menu runs).
class AM_MainMenuInterface
{
public:
    AM_MainMenuInterface();
    ~AM_MainMenuInterface();

    bool ShowMainMenu();
};

#endif
