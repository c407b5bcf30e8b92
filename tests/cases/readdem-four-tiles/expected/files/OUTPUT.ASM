        LWMFileHeader  768, 1, 0
        LWMCellID  LWMCELL0, 401, 122
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0
        LWMPoly3Ex  1, 1, 0,  6508, 0, 25975, 0
 
      LWMPoint3   1,   1,   0
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 31, 0
        LWMPoly3Ex  1, 1, 0,  6508, 0, 25975, 0
 
      LWMPoint3   128,   1,   96
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 31
        LWMPoly3Ex  1, 1, 0,  6508, 0, 25975, 0
 
      LWMPoint3   1,   128,   158
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 31, 31
        LWMPoly3Ex  2, 1, 0,  6508, 0, 25975, 0
 
      LWMPoint3   256,   256,   255
      LWMPoint3   128,   128,   255
 


        LWMDataAreaEnd

