/*
 * Uses Qt's meta-object data to find the signals at run time, so a property added to the model
 * with a NOTIFY signal is followed without a change here.
 */
#include "ui/kit/ModelObservation.h"

#include "library/FontLibraryViewModel.h"

#include <QMetaMethod>

namespace vantyr {

void connectEveryPublishedChange(FontLibraryViewModel& model, QObject* receiver,
                                 const char* slotSignature)
{
    const QMetaObject* receiverMeta = receiver->metaObject();
    const QMetaMethod slot = receiverMeta->method(receiverMeta->indexOfMethod(slotSignature));
    Q_ASSERT(slot.isValid());
    const QMetaObject* meta = model.metaObject();
    // Starting at the offset leaves out inherited properties, such as objectName.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal()) {
            QObject::connect(&model, property.notifySignal(), receiver, slot);
        }
    }
}

} // namespace vantyr
