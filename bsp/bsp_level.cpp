/*
 * Sets up an empty level and tears a loaded one down. The constructor makes every pointer null and
 * every count zero, so ReleaseAll can run on a level that never loaded anything. The helpers null
 * each pointer they free, so ReleaseAll can also run again, as it does when a refused level is
 * later destroyed.
 */
#include "bsp/bsp_level.h"

namespace {

template <typename T>
void ReleaseObject(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

template <typename T>
void FreeArray(T*& array) {
    delete[] array;
    array = nullptr;
}

// The count must be the number of slots the array was allocated with. Null slots are skipped, and
// a null array returns before the count is used, which matters because loading sets the counts
// before it allocates the arrays.
void ReleaseTextures(IDirect3DTexture9**& array, int32_t count) {
    if (array == nullptr) return;
    for (int32_t i = 0; i < count; ++i)
        ReleaseObject(array[i]);
    FreeArray(array);
}

}  // namespace

BspLevel::BspLevel()
    : device(nullptr),
      vertexBuffer(nullptr),
      indexBuffer(nullptr),
      textures(nullptr),
      lightmapTextures(nullptr),
      planeCount(0),
      nodeCount(0),
      leafCount(0),
      leafFaceCount(0),
      vertexCount(0),
      faceCount(0),
      meshIndexUnitCount(0),
      textureCount(0),
      lightmapCount(0),
      planes(nullptr),
      nodes(nullptr),
      leaves(nullptr),
      leafFaces(nullptr),
      visClusterCount(0),
      visBytesPerCluster(0),
      visData(nullptr),
      faceVisibility{nullptr, 0},
      lightmapData(nullptr),
      textureRecords(nullptr),
      vertices(nullptr),
      faces(nullptr),
      meshIndices(nullptr),
      entityText(nullptr),
      entityTextBytes(0),
      look(nullptr),
      refusal_{BspRefusal::kNone, {0, 0, 0, 0}} {}

BspLevel::~BspLevel() {
    ReleaseAll();
    FreeArray(faceVisibility.words);
    faceVisibility.wordCount = 0;
}

// Takes no reference on the device. A null is stored as well, and only the result tells the
// caller.
bool BspLevel::SetDevice(IDirect3DDevice9* newDevice) {
    device = newDevice;
    return device != nullptr;
}

// Leaves the level as fresh as a new one, apart from its device (which it never releases) and the
// visibility set (freed by destruction). A refused file comes back through here too.
void BspLevel::ReleaseAll() {
    ReleaseLook();
    ReleaseObject(indexBuffer);
    ReleaseObject(vertexBuffer);
    FreeArray(vertices);
    FreeArray(faces);
    FreeArray(meshIndices);
    FreeArray(textureRecords);
    // Must run while textureCount still holds its value: at zero the slots would be freed without
    // releasing their textures.
    ReleaseTextures(textures, textureCount);
    FreeArray(lightmapData);
    ReleaseTextures(lightmapTextures, lightmapCount);
    externalLightmaps.Release();
    FreeArray(planes);
    FreeArray(nodes);
    FreeArray(leaves);
    FreeArray(leafFaces);
    FreeArray(visData);
    FreeArray(entityText);
    patchTable.Clear();
    // refusal_ is left alone, since Load stores the reason just before it calls this on a refused
    // file.
    planeCount = nodeCount = leafCount = leafFaceCount = 0;
    vertexCount = faceCount = meshIndexUnitCount = textureCount = lightmapCount = 0;
    visClusterCount = visBytesPerCluster = entityTextBytes = 0;
}
