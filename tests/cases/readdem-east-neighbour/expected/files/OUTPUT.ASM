        LWMFileHeader  768, 1, 0
        LWMCellID  LWMCELL0, 401, 120
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0
        LWMPoly3Ex  1, 1, 0,  2163, 0, 5525, 0
 
      LWMPoint3   1,   1,   0
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 2, 0
        LWMPoly3Ex  1, 1, 0,  2163, 0, 5525, 0
 
      LWMPoint3   1,   1,   2
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 3, 0
        LWMPoly3Ex  1, 1, 0,  2163, 0, 5525, 0
 
      LWMPoint3   1,   1,   217
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 31, 31
        LWMPoly3Ex  1, 1, 0,  2163, 0, 5525, 0
 
      LWMPoint3   256,   256,   255
 


        LWMDataAreaEnd

