/*
 * Hands the shared forEach on to the template for the element type of the this-object's view.
 */
#include "typedarrayforeach.h"

QScriptValue typedArrayForEach(QScriptContext* context, QScriptEngine* engine)
{
    return withThisTypedArray(context, undefinedValue(), [&](auto* view) {
        using T = std::remove_pointer_t<decltype(view)>;
        return typedArrayForEach<typename T::Element>(context, engine);
    });
}
