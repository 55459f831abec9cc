/*
 * Asks for the main menu by one QCop message; objects hold no state.
 */
#include "AM_MainMenuInterface.h"

#include "QCopChannel.h"

AM_MainMenuInterface::AM_MainMenuInterface() = default;
AM_MainMenuInterface::~AM_MainMenuInterface() = default;

void AM_MainMenuInterface::ShowMainMenu()
{
    QCopChannel::send("EZX/AM", "ShowMainMenu()");
}
