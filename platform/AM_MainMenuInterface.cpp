#include "AM_MainMenuInterface.h"

#include "QCopChannel.h"

AM_MainMenuInterface::AM_MainMenuInterface() = default;
AM_MainMenuInterface::~AM_MainMenuInterface() = default;

bool AM_MainMenuInterface::ShowMainMenu()
{
    if (!QCopChannel::isRegistered("EZX/AM"))
        return false;
    QCopChannel::send("EZX/AM", "ShowMainMenu()");
    return true;
}
