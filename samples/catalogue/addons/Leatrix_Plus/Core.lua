-- Leatrix_Plus: sample add-on of the Veltro catalogue.
local addonName, ns = ...
Leatrix_PlusDB = Leatrix_PlusDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Leatrix_Plus loaded") end)
