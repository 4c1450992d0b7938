// USB instruments through the Linux kernel's usbtmc driver: each USBTMC
// interface the kernel has bound shows up as /sys/class/usbmisc/usbtmcN with a
// device node /dev/usbtmcN, and is offered as the VISA resource
//   USB0::0x<vendor>::0x<product>::<serial>::<interface>::INSTR
// Linux only; other platforms reach real kits through a vendor's VISA library.
#ifndef KC_VISA_USBTMCPROVIDER_H
#define KC_VISA_USBTMCPROVIDER_H

#include "visa/sessionbackend.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace visa {

class UsbtmcProvider : public InstrumentProvider {
public:
    struct Options {
        // Where sysfs and the device nodes live; tests point these at a fake tree.
        QString sysfsRoot = QStringLiteral("/sys");
        QString deviceRoot = QStringLiteral("/dev");
        // How long one write or one read may take before it fails with
        // VI_ERROR_TMO (VISA's usual default is 2 s).
        int timeoutMs = 2000;
        // The most one read takes from the kit: the program reads every reply
        // into a 256-byte buffer, so a longer reply comes in pieces, and even a
        // read without a width cannot overrun that buffer.
        int maxReadBytes = VI_FIND_BUFLEN - 1;
    };

    // One USBTMC interface found in sysfs.
    struct Interface {
        QString resourceName; // "USB0::0x1234::0x0017::SN::0::INSTR"
        QString node;         // "/dev/usbtmc0"
        QString classDevice;  // "/sys/class/usbmisc/usbtmc0"
    };

    UsbtmcProvider();
    explicit UsbtmcProvider(const Options& options);

    // Every USBTMC interface present now, ordered by the kernel's number N of
    // usbtmcN. Entries that cannot be named are left out, each with one
    // sentence in *problems.
    QList<Interface> interfaces(QStringList* problems = nullptr) const;

    // The resource names of interfaces(); problems go to the debug output.
    QStringList resources() override;
    // Looks the name up in sysfs afresh (the kit may have been unplugged or
    // renumbered since the search) and opens its device node.
    ViStatus open(const QString& name, std::unique_ptr<Instrument>* out) override;

    const Options& options() const { return m_options; }

    // The VISA resource name of an interface; characters a name cannot carry
    // in its serial field (':' and anything outside printable ASCII) become '_'.
    static QString resourceName(quint16 vendorId, quint16 productId, const QString& serial,
                                int interfaceNumber);

private:
    Options m_options;
};

} // namespace visa

#endif
